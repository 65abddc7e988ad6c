#!/usr/bin/env bash
# Whole-process figures of the desktop bridge's GNOME work, on a private session bus
# with the real dconf service: `Kestrum -lan` when GNOME's settings already agree,
# and when the switch changes them (from MODEM without proxy). Each is timed in
# pairs, run by run: with only GNOME on in bridge.ini, and with every desktop target
# off; the bridge's cost is the difference of the two medians. Beside it, a minimal
# GIO program doing the same GSettings reads (and the same write). The hive's own
# fsyncs are made no-ops in the timed switches (identical in both halves of a pair,
# and the largest source of spread); the dconf service still flushes. Each figure is
# the best of $ROUNDS medians of $RUNS runs for the floors, the median round of
# $ROUNDS rounds of $RUNS pairs for the switches.
# Usage: bench/desktop.sh [build dir]   (build first: cmake --build --preset default)
set -euo pipefail
export LC_ALL=C

build=$(realpath "${1:-build}")
kestrum="$build/dist/Kestrum"
floor="$build/bench/kestrum_gsettings_floor"
no_fsync="$build/bench/libkestrum_no_fsync.so"
runs=${RUNS:-30}
rounds=${ROUNDS:-3}
for file in "$kestrum" "$build/dist/libkestrum-desktop.so" "$floor" "$no_fsync"; do
  [ -e "$file" ] || { echo "build first: $file is missing" >&2; exit 1; }
done

work=$(mktemp -d)
bus_pid=
cleanup() {
  [ -z "$bus_pid" ] || kill "$bus_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/kestrum" "$XDG_RUNTIME_DIR" "$work/run"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY
# The bus and the dconf service it starts see this environment, so that the
# settings database is the one under $XDG_CONFIG_HOME.
read -r DBUS_SESSION_BUS_ADDRESS bus_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -s -d ' ')
export DBUS_SESSION_BUS_ADDRESS

cat > "$work/run/Kestrum.ini" <<'INI'
[Kestrum]
ChangeSound=0
[LAN_PROXY]
HTTP=cache.example:8080
HTTPS=cache.example:8080
FTP=cache.example:8080
Socks=socks.example:1080
ProxyUse=1
NotUseLocal=1
Exception=*.intra.example;10.*
[MODEM_PROXY]
ProxyUse=0
INI
bridge="$XDG_CONFIG_HOME/kestrum/bridge.ini"
gnome_only() { printf '[Desktop]\nGNOME=1\nKDE=0\nEnvironment=0\n' > "$bridge"; }
all_off() { printf '[Desktop]\nGNOME=0\nKDE=0\nEnvironment=0\n' > "$bridge"; }

now_us() { now=${EPOCHREALTIME//[!0-9]/}; }
median() { sort -n | sed -n "$(( (runs + 1) / 2 ))p"; }

# Times one run of "$@" into $took (microseconds); a run that fails or prints ends
# the script.
time_one() {
  local t0
  now_us; t0=$now
  "$@" >"$work/out" 2>&1 || { echo "$label: failed: $*" >&2; cat "$work/out" >&2; exit 1; }
  now_us; took=$(( now - t0 ))
  if [ -s "$work/out" ]; then echo "$label: printed:" >&2; cat "$work/out" >&2; exit 1; fi
}

# The floor: best of $rounds medians of "$@", each run after $prepare; in $best_us.
measure() {
  local r i times median_us
  best_us=''
  $prepare; "$@" >/dev/null 2>&1 || true  # warm the caches; not counted
  for ((r = 0; r < rounds; r++)); do
    times=()
    for ((i = 0; i < runs; i++)); do
      $prepare; time_one "$@"; times+=("$took")
    done
    median_us=$(printf '%s\n' "${times[@]}" | median)
    if [ -z "$best_us" ] || [ "$median_us" -lt "$best_us" ]; then best_us=$median_us; fi
  done
  awk -v l="$label" -v t="$best_us" 'BEGIN { printf "%-46s median %7.2f ms\n", l, t / 1000 }'
}

saved="$XDG_CONFIG_HOME/kestrum/desktop-before/gnome.ini"
# With every target off, the switch would give GNOME its settings from before back:
# they are put aside while it runs.
targets_off() { all_off; mv "$saved" "$work/gnome.ini"; }
targets_back() { mv "$work/gnome.ini" "$saved"; gnome_only; }

# `Kestrum -lan` in pairs, GNOME on and targets off, each run after $prepare. Sets
# $on_us, $off_us and $cost_us from the round whose cost is the median of the rounds'
# (the pairs' difference is not a time the machine can only slow down, so the
# smallest would flatter the bridge).
measure_pair() {
  local r i on off on_median off_median rows=()
  for ((r = 0; r < rounds; r++)); do
    on=() off=()
    for ((i = 0; i < runs; i++)); do
      $prepare; time_one env LD_PRELOAD="$no_fsync" "$kestrum" -lan; on+=("$took")
      targets_off; $prepare; time_one env LD_PRELOAD="$no_fsync" "$kestrum" -lan; off+=("$took"); targets_back
    done
    on_median=$(printf '%s\n' "${on[@]}" | median)
    off_median=$(printf '%s\n' "${off[@]}" | median)
    rows+=("$(( on_median - off_median )) $on_median $off_median")
  done
  read -r cost_us on_us off_us < <(printf '%s\n' "${rows[@]}" | sort -n | sed -n "$(( (rounds + 1) / 2 ))p")
  awk -v l="$label" -v a="$on_us" -v b="$off_us" -v c="$cost_us" \
    'BEGIN { printf "%-46s GNOME on %7.2f ms, targets off %7.2f ms, bridge %6.2f ms\n", l, a / 1000, b / 1000, c / 1000 }'
}

cd "$work/run"
nothing() { :; }
# GNOME's settings at MODEM (no proxy), the hive at MODEM: the next -lan changes them.
at_modem() { "$kestrum" -modem >/dev/null 2>&1; }
at_modem_floor() { "$floor" write none; }

gnome_only
"$kestrum" -lan   # the first change also keeps GNOME's settings from before; not measured
[ "$(gsettings get org.gnome.system.proxy mode)" = "'manual'" ] || { echo "the switch did not reach GNOME" >&2; exit 1; }
[ -e "$saved" ] || { echo "GNOME's settings from before were not kept" >&2; exit 1; }

echo "floors: best of $rounds medians of $runs runs; switches: median of $rounds rounds of $runs pairs"
prepare=nothing
label="floor: read the proxy keys";                measure "$floor" read; read_us=$best_us
prepare=at_modem_floor
label="floor: read the keys, write the mode, sync"; measure "$floor" write manual; write_us=$best_us
prepare=nothing
label="Kestrum -lan, GNOME already agrees";          measure_pair; match_add=$cost_us
prepare=at_modem
label="Kestrum -lan from MODEM, GNOME changes";     measure_pair; change_add=$cost_us

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }
verdict() { if awk -v a="$1" -v b="$2" -v f="$3" 'BEGIN { exit !(a < f * b) }'; then echo met; else echo "NOT met"; fi; }
echo "bridge's cost when GNOME agrees: $(ratio "$match_add" "$read_us") of the read floor:" \
  "$(verdict "$match_add" "$read_us" 1.5) (goal under 1.5x)"
echo "bridge's cost when GNOME changes: $(ratio "$change_add" "$write_us") of the write floor:" \
  "$(verdict "$change_add" "$write_us" 1.3) (goal under 1.3x)"
