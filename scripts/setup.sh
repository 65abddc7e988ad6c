#!/usr/bin/env bash
# Installs the Debian packages Kestrum needs to build, run and test.
# Quick when everything is already present: apt runs only for missing packages.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins
  libsndfile1-dev libasound2-dev libasound2-plugins
  fonts-ipafont-gothic sound-theme-freedesktop
  sox libsox-fmt-all time hyperfine xvfb xauth desktop-file-utils libglib2.0-bin
  clang libclang-rt-14-dev
  dpkg-dev file lintian appstream man-db bash-completion xdotool
  libglib2.0-dev dbus dbus-daemon python3-dbusmock
  qt6-translations-l10n x11-utils
  dconf-gsettings-backend dconf-service dconf-cli gsettings-desktop-schemas dbus-bin
  dbus-session-bus-common glib-networking libkf5config-bin curl systemd strace
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
