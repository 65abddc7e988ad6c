#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) and runs each one for a while, starting from a
# copy of its seeds so that the repository is never written. Fails when any target
# finds a fault; the input that caused it is kept in build-fuzz/fuzz-crashes/.
#
# Usage: scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [seconds per target]" >&2
  exit 2
fi
targets=(fuzz_hive fuzz_profile fuzz_command_line fuzz_desktop_entry fuzz_proxy_plan fuzz_dialup_mirror)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# Memory-backed when the machine has it: the targets write and fsync files on every
# run, which a disk makes about twenty times slower.
base=${TMPDIR:-/tmp}
if [[ -d /dev/shm && -w /dev/shm ]]; then base=/dev/shm; fi
scratch=$(mktemp -d "$base/kestrum-fuzz-run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
crashes=build-fuzz/fuzz-crashes

failed=()
summary=()
for target in "${targets[@]}"; do
  work=$scratch/$target
  mkdir -p "$work/corpus" "$work/artifacts" "$work/tmp"
  cp fuzz/corpus/"$target"/* "$work/corpus/"
  status=0
  # The targets' own scratch files go below the run's folder too.
  TMPDIR=$work/tmp build-fuzz/fuzz/"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)
  time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$work/log" | tail -n 1)
  if ((status != 0)); then
    failed+=("$target")
    mkdir -p "$crashes"
    cp "$work"/artifacts/* "$crashes/" 2>/dev/null || true
    echo "---- $target failed (exit $status); the end of its log:" >&2
    tail -n 60 "$work/log" >&2
    summary+=("$(printf '%-20s FAILED after %s executions; input kept in %s/' "$target" "${runs:-?}" "$crashes")")
  else
    summary+=("$(printf '%-20s ok: %s executions in %s s' "$target" "${runs:-?}" "${time:-?}")")
  fi
done

printf '%s\n' "${summary[@]}"
if ((${#failed[@]})); then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
