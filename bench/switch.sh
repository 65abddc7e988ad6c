#!/usr/bin/env bash
# Whole-process figures: median time and peak memory of `Kestrum -lan` switching from
# MODEM without sound, beside the floor program that does the same file work (one read
# of each file the switch reads, found with strace, and one hive save); the same switch
# over a hive of 100,000 values; and the windowed start-up, from process start until
# the main window is shown (offscreen), beside a bare Qt window of two widgets. Each
# figure is the best of $ROUNDS medians of $RUNS runs, so that a burst of other work
# on the machine does not count.
# Usage: bench/switch.sh [build dir [bench dir]]   (build first: cmake --build --preset default)
# The bench dir (default: the build dir's bench/) holds the floors and shown_exit, so
# that an older build can be measured against the same floors.
set -euo pipefail
export LC_ALL=C

build=$(realpath "${1:-build}")
bench=$(realpath "${2:-$build/bench}")
kestrum="$build/dist/Kestrum"
floor="$bench/kestrum_floor"
bare_window="$bench/kestrum_bare_window"
shown_exit="$bench/libkestrum_shown_exit.so"
runs=${RUNS:-30}
rounds=${ROUNDS:-3}
for file in "$kestrum" "$floor" "$bare_window" "$shown_exit"; do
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

# The files a switch reads: every file outside the system's own folders that one
# `Kestrum -lan` opens read-only (or tries to), after a first switch has settled the
# desktop targets. The floor reads each of them once.
small_state; "$kestrum" -lan >/dev/null 2>&1
small_state
strace -f -qq -e trace=openat -o "$work/opens" "$kestrum" -lan >/dev/null 2>&1
grep -v -E 'O_DIRECTORY|O_WRONLY|O_RDWR' "$work/opens" \
  | sed -n 's/^[0-9]* *openat(AT_FDCWD, "\([^"]*\)".*/\1/p' \
  | grep -v -E '^/(usr|etc|lib|lib64|dev|proc|sys|var|run)/|\.so(\.[0-9]+)*$' > "$work/reads"
mapfile -t read_files < <(sort -u "$work/reads" | grep -v -x -F "$hive")
echo "Kestrum -lan opens $(wc -l < "$work/reads") times $(( ${#read_files[@]} + 1 )) files to read:"
sort "$work/reads" | uniq -c | sed "s|$work|<tmp>|" | sort -rn
echo "best of $rounds medians of $runs runs each"
prepare=small_state
label="floor (one read each, one save)"; measure "$floor" "$hive" "${read_files[@]}"; floor_us=$best_us
label="Kestrum -lan from MODEM";      measure "$kestrum" -lan; lan_us=$best_us lan_kib=$best_kib
prepare=big_state
label="floor, 100,000 values";        measure "$floor" "$hive" "${read_files[@]}"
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
window_us=$best_us window_kib=$best_kib
label="bare Qt window of two widgets"
measure env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/xdg-runtime" "$bare_window"
bare_us=$best_us bare_kib=$best_kib

small_state
if grep -q -i qt < <(LD_DEBUG=libs "$kestrum" -lan 2>&1); then
  gui_loaded=yes
else
  gui_loaded=no
fi
echo "GUI toolkit loaded by a silent command-line run: $gui_loaded"

verdict() { if [ "$1" = 1 ]; then echo met; else echo "NOT met"; fi; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }
echo "goal: -lan within 1.2x of the floor ($(ratio "$lan_us" "$floor_us")):" \
  "$(verdict "$(( 10 * lan_us <= 12 * floor_us ))")"
echo "goal: windowed start within 1.2x of the bare window in time ($(ratio "$window_us" "$bare_us")):" \
  "$(verdict "$(( 10 * window_us <= 12 * bare_us ))")"
echo "goal: windowed start within 1.2x of the bare window in memory ($(ratio "$window_kib" "$bare_kib")):" \
  "$(verdict "$(( 10 * window_kib <= 12 * bare_kib ))")"
echo "goal: -lan under 5 MiB peak memory: $(verdict "$(( lan_kib < 5 * 1024 ))")"
echo "goal: silent command-line run without the GUI toolkit: $(verdict "$([ "$gui_loaded" = no ] && echo 1 || echo 0)")"
echo "goal: 100,000 values switched in under 100 ms: $(verdict "$(( big_us < 100000 ))")"
[ "$gui_loaded" = no ]
