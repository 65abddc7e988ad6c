#!/usr/bin/env bash
# Whole-process figures of the desktop bridge's GNOME work, on a private session bus
# with the real dconf service: `Kestrum -lan` when GNOME's settings already agree,
# and when the switch changes them (from MODEM without proxy), each beside the same
# switch with every desktop target off in bridge.ini, and beside a minimal GIO
# program that does the same GSettings reads (and the same write). The bridge's cost
# is the switch's time less the time of the switch without it. Each figure is the
# best of $ROUNDS medians of $RUNS runs.
# Usage: bench/desktop.sh [build dir]   (build first: cmake --build --preset default)
set -euo pipefail
export LC_ALL=C

build=$(realpath "${1:-build}")
kestrum="$build/dist/Kestrum"
floor="$build/bench/kestrum_gsettings_floor"
runs=${RUNS:-30}
rounds=${ROUNDS:-3}
for file in "$kestrum" "$build/dist/libkestrum-desktop.so" "$floor"; do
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

# Best of $rounds medians of "$@", each run after $prepare; prints it with $label
# and keeps it in $best_us.
measure() {
  local r i t0 times median_us
  best_us=''
  $prepare; "$@" >/dev/null 2>&1 || true  # warm the caches; not counted
  for ((r = 0; r < rounds; r++)); do
    times=()
    for ((i = 0; i < runs; i++)); do
      $prepare
      now_us; t0=$now
      "$@" >"$work/out" 2>&1 || { echo "$label: failed: $*" >&2; cat "$work/out" >&2; exit 1; }
      now_us; times+=($(( now - t0 )))
      if [ -s "$work/out" ]; then echo "$label: printed:" >&2; cat "$work/out" >&2; exit 1; fi
    done
    median_us=$(printf '%s\n' "${times[@]}" | median)
    if [ -z "$best_us" ] || [ "$median_us" -lt "$best_us" ]; then best_us=$median_us; fi
  done
  awk -v l="$label" -v t="$best_us" 'BEGIN { printf "%-52s median %7.2f ms\n", l, t / 1000 }'
}

cd "$work/run"
nothing() { :; }
# GNOME's settings at MODEM (no proxy), the hive at MODEM: the next -lan changes them.
at_modem() { "$kestrum" -modem >/dev/null 2>&1; }
at_modem_floor() { "$floor" write none; }

gnome_only
"$kestrum" -lan   # the first change also keeps GNOME's settings from before; not measured
[ "$(gsettings get org.gnome.system.proxy mode)" = "'manual'" ] || { echo "the switch did not reach GNOME" >&2; exit 1; }

echo "best of $rounds medians of $runs runs each"
prepare=nothing
label="floor: read the proxy keys";                 measure "$floor" read; read_us=$best_us
label="Kestrum -lan, GNOME already agrees";           measure "$kestrum" -lan; match_us=$best_us
all_off
label="Kestrum -lan, desktop targets off";            measure "$kestrum" -lan; match_off_us=$best_us
prepare=at_modem_floor
label="floor: read the keys, write the mode, sync";  measure "$floor" write manual; write_us=$best_us
gnome_only
prepare=at_modem
label="Kestrum -lan from MODEM, GNOME changes";      measure "$kestrum" -lan; change_us=$best_us
all_off
label="Kestrum -lan from MODEM, desktop targets off"; measure "$kestrum" -lan; change_off_us=$best_us

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }
verdict() { if awk -v a="$1" -v b="$2" -v f="$3" 'BEGIN { exit !(a < f * b) }'; then echo met; else echo "NOT met"; fi; }
match_add=$(( match_us - match_off_us ))
change_add=$(( change_us - change_off_us ))
echo "bridge's cost when GNOME agrees: $(awk -v t="$match_add" 'BEGIN { printf "%.2f ms", t / 1000 }')," \
  "$(ratio "$match_add" "$read_us") of the read floor: $(verdict "$match_add" "$read_us" 1.5) (goal under 1.5x)"
echo "bridge's cost when GNOME changes: $(awk -v t="$change_add" 'BEGIN { printf "%.2f ms", t / 1000 }')," \
  "$(ratio "$change_add" "$write_us") of the write floor: $(verdict "$change_add" "$write_us" 1.3) (goal under 1.3x)"
