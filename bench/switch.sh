#!/usr/bin/env bash
# Whole-process figures: median time and peak memory of `Kestrum -lan` switching from
# MODEM without sound, beside the floor program that does the same file work; the same
# switch over a hive of 100,000 values; and the windowed start-up, from process start
# until the main window is shown (offscreen). Each figure is the best of $ROUNDS
# medians of $RUNS runs, so that a burst of other work on the machine does not count.
# Usage: bench/switch.sh [build dir]   (build first: cmake --build --preset default)
set -euo pipefail
export LC_ALL=C

build=$(realpath "${1:-build}")
kestrum="$build/dist/Kestrum"
floor="$build/bench/kestrum_floor"
shown_exit="$build/bench/libkestrum_shown_exit.so"
runs=${RUNS:-30}
rounds=${ROUNDS:-3}
for file in "$kestrum" "$floor" "$shown_exit"; do
  [ -e "$file" ] || { echo "build first: $file is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/kestrum" "$work/run"
unset DISPLAY WAYLAND_DISPLAY
hive="$XDG_CONFIG_HOME/kestrum/HKEY_CURRENT_USER.reg"

cat > "$work/run/Kestrum.ini" <<'INI'
[Kestrum]
ChangeSound=0
[LAN_PROXY]
HTTP=cache:8080
ProxyUse=1
NotUseLocal=1
Exception=intra
[MODEM_PROXY]
ProxyUse=0
INI

modem_hive() {  # $1: number of extra values
  {
    printf 'Windows Registry Editor Version 5.00\n\n'
    printf '[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\n'
    printf '"EnableAutodial"=hex:01,00,00,00\n"ProxyEnable"=hex:00,00,00,00\n"ProxyServer"=""\n"ProxyOverride"=""\n\n'
    printf '[HKEY_CURRENT_USER\\RemoteAccess]\n\n[HKEY_CURRENT_USER\\RemoteAccess\\Addresses]\n"My ISP"=hex:00\n\n'
    if [ "$1" -gt 0 ]; then
      printf '[HKEY_CURRENT_USER\\Software\\Bulk]\n'
      seq 1 "$1" | sed 's/.*/"value&"=dword:00000001/'
    fi
  } > "$2"
}

# Microseconds since the epoch, without starting a process.
now_us() { now=${EPOCHREALTIME//[!0-9]/}; }

median() { sort -n | sed -n "$(( (runs + 1) / 2 ))p"; }

# Runs "$@" $runs times under /usr/bin/time for peak memory and $runs times timed by
# the shell; before each run, $prepare restores the state. Sets $median_us and
# $median_kib. A run that fails ends the script with its output.
one_round() {
  local times=() mems=() i t0 rc
  for ((i = 0; i < runs; i++)); do
    $prepare
    rc=0; /usr/bin/time -o "$work/time.out" -f '%M' timeout 60 "$@" >"$work/out" 2>&1 || rc=$?
    if [ "$rc" -ne 0 ]; then
      echo "$label: exit status $rc from: $*" >&2; cat "$work/out" >&2; exit 1
    fi
    mems+=("$(tail -n 1 "$work/time.out")")
    $prepare
    now_us; t0=$now
    "$@" >/dev/null 2>&1 || { echo "$label: failed: $*" >&2; exit 1; }
    now_us; times+=($(( now - t0 )))
  done
  median_us=$(printf '%s\n' "${times[@]}" | median)
  median_kib=$(printf '%s\n' "${mems[@]}" | median)
}

# Prints the best of $rounds medians of "$@" and keeps it in $best_us / $best_kib.
measure() {
  local r
  best_us='' best_kib=''
  for ((r = 0; r < rounds; r++)); do
    one_round "$@"
    if [ -z "$best_us" ] || [ "$median_us" -lt "$best_us" ]; then best_us=$median_us; fi
    if [ -z "$best_kib" ] || [ "$median_kib" -lt "$best_kib" ]; then best_kib=$median_kib; fi
  done
  awk -v l="$label" -v t="$best_us" -v m="$best_kib" \
    'BEGIN { printf "%-38s median %7.2f ms   peak memory %6.2f MiB\n", l, t / 1000, m / 1024 }'
}

small_state() { cp "$work/small.reg" "$hive"; }
big_state() { cp "$work/big.reg" "$hive"; }
# The windowed start-up also gets a runtime folder that does not exist yet, as at a
# fresh log-in (Qt creates it).
windowed_state() {
  small_state
  rm -rf "$work/xdg-runtime"
}

cd "$work/run"
modem_hive 0 "$work/small.reg"
modem_hive 100000 "$work/big.reg"

echo "best of $rounds medians of $runs runs each"
prepare=small_state
label="floor (read + rewrite)";       measure "$floor" Kestrum.ini "$hive"; floor_us=$best_us
label="Kestrum -lan from MODEM";      measure "$kestrum" -lan; lan_us=$best_us lan_kib=$best_kib
prepare=big_state
label="floor, 100,000 values";        measure "$floor" Kestrum.ini "$hive"
label="Kestrum -lan, 100,000 values"; measure "$kestrum" -lan; big_us=$best_us
prepare=windowed_state
label="Kestrum windowed, until shown"
# One traced run first: the window that ends the run must be the main window, and no
# other top-level window may be shown before it.
windowed_state
trace=$(env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/xdg-runtime" LD_PRELOAD="$shown_exit" \
  KESTRUM_SHOWN_EXIT_TRACE=1 timeout 60 "$kestrum" 2>&1 | grep '^shown_exit: shown' || true)
main_shown='^shown_exit: shown top-level "Kestrum Ver[^"]*" \(kestrum::ui::TForm1\)$'
if ! [[ "$trace" =~ $main_shown ]]; then
  printf 'windowed start-up did not end at the main window:\n%s\n' "$trace" >&2; exit 1
fi
measure env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/xdg-runtime" LD_PRELOAD="$shown_exit" "$kestrum"

small_state
if grep -q -i qt < <(LD_DEBUG=libs "$kestrum" -lan 2>&1); then
  gui_loaded=yes
else
  gui_loaded=no
fi
echo "GUI toolkit loaded by a silent command-line run: $gui_loaded"

verdict() { if [ "$1" = 1 ]; then echo met; else echo "NOT met"; fi; }
echo "goal: -lan within 2x of the floor ($(awk -v a="$lan_us" -v b="$floor_us" 'BEGIN { printf "%.2fx", a / b }')):" \
  "$(verdict "$(( lan_us <= 2 * floor_us ))")"
echo "goal: -lan under 5 MiB peak memory: $(verdict "$(( lan_kib < 5 * 1024 ))")"
echo "goal: silent command-line run without the GUI toolkit: $(verdict "$([ "$gui_loaded" = no ] && echo 1 || echo 0)")"
echo "goal: 100,000 values switched in under 100 ms: $(verdict "$(( big_us < 100000 ))")"
[ "$gui_loaded" = no ]
