#!/usr/bin/env bash
# What the follower, kestrum-follow, costs: over a private system bus with python3-
# dbusmock's NetworkManager (a wired and a mobile connection) and a private session bus
# with its notification daemon.
#  - idle: CPU time (utime + stime of every thread) and wake-ups (context switches of
#    every thread, voluntary and not) over $IDLE seconds with nothing changing;
#  - memory: resident (VmRSS, VmHWM) and proportional (Pss) size after that;
#  - latency: from the primary connection's change (the mock's signal sent) to the new
#    mode in the hive file, $SWITCHES times, alternating LAN and MODEM.
# Usage: bench/follower.sh [build dir]   (build first: cmake --build --preset default)
set -euo pipefail
export LC_ALL=C

build=$(realpath "${1:-build}")
follow="$build/dist/kestrum-follow"
idle=${IDLE:-60}
switches=${SWITCHES:-6}
[ -x "$follow" ] || { echo "build first: $follow is missing" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/kestrum" "$XDG_RUNTIME_DIR" "$work/run"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY
printf '[Kestrum]\nChangeSound=0\n[LAN_PROXY]\nProxyUse=0\n[MODEM_PROXY]\nProxyUse=0\n' >"$work/run/Kestrum.ini"
hive=$XDG_CONFIG_HOME/kestrum/HKEY_CURRENT_USER.reg
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\n"EnableAutodial"=hex:01,00,00,00\n"ProxyEnable"=hex:00,00,00,00\n"ProxyServer"=""\n"ProxyOverride"=""\n' >"$hive"

read -r DBUS_SYSTEM_BUS_ADDRESS system_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -s -d ' ')
read -r DBUS_SESSION_BUS_ADDRESS session_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -s -d ' ')
export DBUS_SYSTEM_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS
pids+=("$system_pid" "$session_pid")
/usr/bin/python3 -m dbusmock --system --template networkmanager >"$work/nm.log" 2>&1 &
pids+=($!)
/usr/bin/python3 -m dbusmock --template notification_daemon >"$work/notify.log" 2>&1 &
pids+=($!)
gdbus wait --system --timeout 20 org.freedesktop.NetworkManager
gdbus wait --session --timeout 20 org.freedesktop.Notifications

nm() { gdbus call --system -d org.freedesktop.NetworkManager "$@" >/dev/null; }
quoted() { sed -n "s/^[^']*'\([^']*\)'.*/\1/p"; }
mock=/org/freedesktop
add_active() {  # device name, connection name, uuid, type, device type, active name
  local device connection
  device=$(gdbus call --system -d org.freedesktop.NetworkManager -o $mock -m org.freedesktop.DBus.Mock.AddEthernetDevice "$1" "$1" 100 | quoted)
  nm -o $mock -m org.freedesktop.DBus.Mock.SetProperty "$device" org.freedesktop.NetworkManager.Device DeviceType "<uint32 $5>"
  connection=$(gdbus call --system -d org.freedesktop.NetworkManager -o /org/freedesktop/NetworkManager/Settings \
    -m org.freedesktop.NetworkManager.Settings.AddConnection \
    "{'connection': {'id': <'$2'>, 'uuid': <'$3'>, 'type': <'$4'>}}" | quoted)
  gdbus call --system -d org.freedesktop.NetworkManager -o $mock -m org.freedesktop.DBus.Mock.AddActiveConnection \
    "['$device']" "$connection" / "$6" 2 | quoted
}
wired=$(add_active eth0 Wired u-eth 802-3-ethernet 1 1)
mobile=$(add_active ttyUSB0 Carrier u-gsm gsm 8 2)
# The template lacks both properties.
nm -o /org/freedesktop/NetworkManager -m org.freedesktop.DBus.Mock.AddProperty org.freedesktop.NetworkManager PrimaryConnection "<objectpath '/'>"
nm -o /org/freedesktop/NetworkManager -m org.freedesktop.DBus.Mock.AddProperty org.freedesktop.NetworkManager PrimaryConnectionType "<''>"
set_primary() {
  nm -o $mock -m org.freedesktop.DBus.Mock.SetProperty /org/freedesktop/NetworkManager org.freedesktop.NetworkManager PrimaryConnectionType "<'$2'>"
  nm -o $mock -m org.freedesktop.DBus.Mock.SetProperty /org/freedesktop/NetworkManager org.freedesktop.NetworkManager PrimaryConnection "<objectpath '$1'>"
}
set_primary "$wired" 802-3-ethernet

wait_for_mode() {  # hex of EnableAutodial's first byte
  for _ in $(seq 4000); do
    grep -qF "\"EnableAutodial\"=hex:$1,00,00,00" "$hive" && return 0
    sleep 0.005
  done
  echo "the mode did not become $1" >&2
  exit 1
}

(cd "$work/run" && exec "$follow") 2>"$work/follow.log" &
follower=$!
pids+=("$follower")
wait_for_mode 00
sleep 1  # the start's own work settles

threads_sum() {  # field of /proc/PID/task/*/status, summed
  awk -v key="$1:" '$1 == key { sum += $2 } END { print sum }' /proc/"$follower"/task/*/status
}
cpu_ticks() {
  local total=0 fields
  for stat in /proc/"$follower"/task/*/stat; do
    read -r -a fields < <(sed 's/.*) //' "$stat")
    total=$((total + fields[11] + fields[12]))
  done
  echo "$total"
}
ticks0=$(cpu_ticks); vol0=$(threads_sum voluntary_ctxt_switches); invol0=$(threads_sum nonvoluntary_ctxt_switches)
sleep "$idle"
ticks1=$(cpu_ticks); vol1=$(threads_sum voluntary_ctxt_switches); invol1=$(threads_sum nonvoluntary_ctxt_switches)
hz=$(getconf CLK_TCK)
echo "idle for ${idle} s: CPU $(((ticks1 - ticks0) * 1000 / hz)) ms, wake-ups $((vol1 - vol0)) voluntary + $((invol1 - invol0)) involuntary, threads $(ls /proc/"$follower"/task | wc -l)"
echo "memory: $(awk '/^VmRSS|^VmHWM/ { printf "%s %s kB  ", $1, $2 }' /proc/"$follower"/status)Pss $(awk '/^Pss:/ { print $2 }' /proc/"$follower"/smaps_rollup) kB"

latencies=()
for n in $(seq "$switches"); do
  if ((n % 2)); then target=01; set_primary "$mobile" gsm; else target=00; set_primary "$wired" 802-3-ethernet; fi
  sent=$(date +%s%N)
  wait_for_mode "$target"
  latencies+=($((($(date +%s%N) - sent) / 1000000)))
done
sorted=$(printf '%s\n' "${latencies[@]}" | sort -n | paste -s -d ' ')
echo "last event to stored mode, ms (sorted): $sorted; median $(printf '%s\n' "${latencies[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')"
echo "switches logged: $(grep -c 'mode (' "$work/follow.log")"
