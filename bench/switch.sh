#!/usr/bin/env bash
# Whole-process figures of the command-line switch: median time and peak memory of
# `Kestrum -lan` switching from MODEM without sound, beside the floor program that
# does the same file work, and the same switch over a hive of 100,000 values.
# Usage: bench/switch.sh [build dir]   (build first: cmake --build --preset default)
set -euo pipefail

build=$(realpath "${1:-build}")
kestrum="$build/dist/Kestrum"
floor="$build/bench/kestrum_floor"
runs=${RUNS:-30}
[ -x "$kestrum" ] && [ -x "$floor" ] || { echo "build first: $kestrum, $floor" >&2; exit 1; }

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

# Median wall time in ms and median peak RSS in KiB over $runs runs of "$@",
# restoring the MODEM hive before each run.
measure() {
  local src=$1; shift
  local times=() mems=() i
  for ((i = 0; i < runs; i++)); do
    cp "$src" "$hive"
    /usr/bin/time -o "$work/time.out" -f '%M' "$@" >/dev/null 2>&1
    mems+=("$(tail -n 1 "$work/time.out")")
    local t0 t1
    cp "$src" "$hive"
    t0=$(date +%s%N); "$@" >/dev/null 2>&1; t1=$(date +%s%N)
    times+=($(( (t1 - t0) / 1000 )))
  done
  local mt mm
  mt=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
  mm=$(printf '%s\n' "${mems[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
  awk -v l="$label" -v t="$mt" -v m="$mm" 'BEGIN { printf "%-32s median %7.2f ms   peak memory %6.1f MB\n", l, t / 1000, m / 1024 }'
}

cd "$work/run"
modem_hive 0 "$work/small.reg"
modem_hive 100000 "$work/big.reg"

label="floor (read + rewrite)"; measure "$work/small.reg" "$floor" Kestrum.ini "$hive"
label="Kestrum -lan from MODEM";  measure "$work/small.reg" "$kestrum" -lan
label="floor, 100,000 values";    measure "$work/big.reg" "$floor" Kestrum.ini "$hive"
label="Kestrum -lan, 100,000 values"; measure "$work/big.reg" "$kestrum" -lan

cp "$work/small.reg" "$hive"
if grep -q -i qt < <(LD_DEBUG=libs "$kestrum" -lan 2>&1); then
  echo "GUI toolkit loaded by a silent command-line run: FAIL"; exit 1
else
  echo "GUI toolkit loaded by a silent command-line run: no"
fi
