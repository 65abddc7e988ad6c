#!/usr/bin/env bash
# Checks the Debian package as a user would meet it. Run as root on a clean machine
# (after scripts/setup.sh): builds the package from the default build, runs lintian
# (no warning passes), checks its version and Depends, installs it, then, as a
# throwaway user with a fresh home: the installed installer, driven by keys under
# Xvfb, is refused a folder that cannot be made and stays open, then lays down a
# per-user install in a folder whose parents do not exist yet; its LAN and MODEM
# menu entries, started with gio launch, switch the mode; with a proxy set in the
# installed copy's settings file, kestrum -modem from the home folder and from /tmp
# gives GNOME, KDE and the environment file the installed profile; kestrum
# --uninstall gives them back the user's own settings and leaves no Kestrum file;
# --help and --version answer; the manual page renders without warnings; the
# metainfo and the menu entry validate; the completion offers the connections of a
# fixture registry file. Last, purging the package must leave nothing of it under
# /usr. Ends non-zero at the first failure, saying which.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

step() { printf '== %s\n' "$*"; }
die() {
    printf 'package-check: FAILED: %s\n' "$*" >&2
    exit 1
}

[ "$(id -u)" -eq 0 ] || die "run as root (it installs the package and adds a user)"
for tool in lintian dpkg-deb xvfb-run xdotool gio man appstreamcli desktop-file-validate useradd setpriv \
    dbus-run-session gsettings kreadconfig5; do
    command -v "$tool" >/dev/null || die "$tool is missing: run scripts/setup.sh"
done
[ -f /usr/share/bash-completion/bash_completion ] || die "bash-completion is missing: run scripts/setup.sh"
if dpkg-query -W -f='${Status}' kestrum 2>/dev/null | grep -q installed; then
    # A run stopped half-way leaves the package behind; the check starts without it.
    step "purging the kestrum package left by an earlier run"
    dpkg --purge kestrum >/dev/null || die "the kestrum package left installed cannot be purged"
fi

work=$(mktemp -d /tmp/kestrum-package-check.XXXXXX)
chmod 755 "$work"
user=kpkg$$
installed=0
cleanup() {
    set +e
    ((installed)) && dpkg --purge kestrum >/dev/null 2>&1
    id "$user" >/dev/null 2>&1 && userdel -r "$user" >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT

step "building the package"
cmake --preset default >/dev/null
cmake --build --preset default
rm -f build/deb/kestrum_*.deb
cmake --build --preset default --target package >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log" >&2
    die "the package could not be built"
}
deb=$(ls build/deb/kestrum_*.deb)

step "lintian $deb"
lintian --fail-on error,warning --tag-display-limit 0 "$deb" || die "lintian reports errors or warnings"

step "version and maintainer scripts"
version=$(sed -n 's/.*kVersion = "\([0-9.]*\)".*/\1/p' core/version.h)
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || die "the package's version is not $version"
[[ $deb == *"kestrum_${version}_"* ]] || die "the package file $deb is not named for version $version"
# The private libraries need no ldconfig, and nothing else needs a script.
for script in postinst postrm preinst prerm; do
    dpkg-deb -I "$deb" "$script" >/dev/null 2>&1 && die "the package has a $script script"
done

step "contents"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\.||' >"$work/contents"
grep -qx /usr/bin/kestrum "$work/contents" || die "kestrum is not on the PATH"
if grep -E '^/usr/(local/)?s?bin/.' "$work/contents" | grep -vx /usr/bin/kestrum; then
    die "the package puts more than kestrum on the PATH"
fi
for file in /usr/lib/kestrum/Kestrum /usr/lib/kestrum/install /usr/lib/kestrum/libkestrum-gui.so \
    /usr/lib/kestrum/kestrum-follow /usr/lib/systemd/user/kestrum-follow.service \
    /usr/share/kestrum/kestrum-follow.desktop \
    /usr/lib/kestrum/Kestrum.ini /usr/lib/kestrum/readme.txt /usr/lib/kestrum/icons/kestrum-0.svg \
    /usr/share/icons/hicolor/scalable/apps/kestrum-0.svg /usr/share/man/man1/kestrum.1.gz; do
    grep -qx "$file" "$work/contents" || die "$file is not in the package"
done
# Every module of the ship folder comes along.
for module in build/dist/libkestrum-*.so; do
    grep -qx "/usr/lib/kestrum/${module##*/}" "$work/contents" || die "${module##*/} is not in the package"
done
# The follower stays off until the user enables it.
if grep -E '^/(usr/)?lib/systemd/user/.*\.wants/' "$work/contents"; then
    die "the package enables the follower's user unit"
fi
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libc6 libqt6svg6 qt6-translations-l10n fonts-ipafont-gothic libsndfile1 libasound2; do
    [[ $depends == *"$library"* ]] || die "Depends lacks $library: [$depends]"
done
[[ $depends != *kestrum* ]] || die "Depends names the package's own library: [$depends]"

step "installing"
find /usr -xdev \( -name mimeinfo.cache -o -name icon-theme.cache \) -prune -o -print | sort >"$work/usr.before"
dpkg -i "$deb" >/dev/null || die "dpkg -i failed"
installed=1
[ "$(command -v install)" != /usr/lib/kestrum/install ] || die "the installer is on the PATH"

step "a user with a fresh home: $user"
useradd --create-home --home-dir "$work/home" --shell /bin/bash "$user"
home=$work/home
as_user() {
    setpriv --reuid="$user" --regid="$user" --init-groups \
        env -i HOME="$home" USER="$user" LOGNAME="$user" PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 "$@"
}
registry=$home/.config/kestrum/HKEY_CURRENT_USER.reg

step "the user's own proxy settings, from before Kestrum"
in_session() { as_user dbus-run-session -- "$@"; }
in_session gsettings set org.gnome.system.proxy mode "'auto'" || die "gsettings cannot set the user's GNOME proxy"
in_session gsettings set org.gnome.system.proxy.http host "'own.example'" || die "gsettings cannot set a host"
as_user mkdir -p "$home/.config"
as_user sh -c 'printf "[General]\nkeep=me\n\n[Proxy Settings]\nProxyType=2\nProxyUrl=http://pac.example/\n" >"$HOME/.config/kioslaverc"'

step "the installer, driven by keys under Xvfb"
cat >"$work/drive.sh" <<'EOF'
# Runs the installer; types a folder that cannot be made ($1) and presses Enter; closes
# the error box with Enter; checks that the installer is still there; types the folder
# to install into ($2), whose parents do not exist, and presses Enter; closes the
# closing box with Enter, and returns the installer's exit code. No window manager
# runs: each window is given the keyboard focus directly.
set -u
focus() {
    local window
    window=$(timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -n 1) || return 1
    xdotool windowfocus --sync "$window" && sleep 0.5
}
press_enter_in() { focus "$1" && xdotool key --clearmodifiers Return; }
type_folder() {
    focus 'Kestrumset' && xdotool key --clearmodifiers ctrl+a BackSpace && xdotool type --delay 10 "$1" &&
        xdotool key --clearmodifiers Return
}
/usr/lib/kestrum/install &
installer=$!
type_folder "$1" || { echo "the installer's window did not appear" >&2; kill $installer; exit 90; }
press_enter_in 'ｲﾝｽﾄｰﾙｴﾗｰ' || { echo "no error box for a folder that cannot be made" >&2; kill $installer; exit 93; }
sleep 1
kill -0 $installer 2>/dev/null || { echo "the installer ended after the error" >&2; exit 94; }
type_folder "$2" || { echo "the installer's window is gone" >&2; kill $installer; exit 95; }
press_enter_in 'Kestrumset Install' || { echo "the closing box did not appear" >&2; kill $installer; exit 91; }
for _ in $(seq 100); do
    kill -0 $installer 2>/dev/null || break
    sleep 0.1
done
kill -0 $installer 2>/dev/null && { echo "the installer did not end" >&2; kill $installer; exit 92; }
wait $installer
EOF
chmod 644 "$work/drive.sh"
as_user touch "$home/blocker"
installation="$home/My Apps/deeper/Kestrum"
rc=0
as_user xvfb-run -a -s '-screen 0 1024x768x24' bash "$work/drive.sh" "$home/blocker/Kestrum" "$installation" \
    >"$work/installer.log" 2>&1 || rc=$?
if [ "$rc" -ne 0 ]; then
    cat "$work/installer.log" >&2
    die "the installer did not complete (exit $rc)"
fi
[ -x "$installation/Kestrum" ] || die "the installer left no $installation/Kestrum"
[ "$(stat -c %U "$home/My Apps")" = "$user" ] || die "the parent folder made is not the user's"
for module in build/dist/libkestrum-*.so; do
    [ -f "$installation/${module##*/}" ] || die "the per-user install lacks ${module##*/}"
done
[ "$(cat "$home/.config/kestrum/installation")" = "$installation" ] || die "the installation is not recorded"

step "the menu entries switch the mode (gio launch)"
entry() {
    local found
    found=$(find "$home/.local/share/applications" -name "$1*.desktop" | head -n 1)
    [ -n "$found" ] || die "no menu entry $1*.desktop under $home/.local/share/applications"
    printf '%s' "$found"
}
autodial_after_launch() {
    local desktop_file=$1 expected=$2
    as_user gio launch "$desktop_file" || die "gio launch $desktop_file failed"
    for _ in $(seq 100); do
        grep -qF "\"EnableAutodial\"=hex:$expected" "$registry" 2>/dev/null && return 0
        sleep 0.1
    done
    die "after gio launch $desktop_file, EnableAutodial is not $expected in $registry"
}
autodial_after_launch "$(entry MODEM)" 01,00,00,00
autodial_after_launch "$(entry LAN)" 00,00,00,00
desktop-file-validate "$(entry LAN)" || die "desktop-file-validate failed for the installer's LAN entry"

step "kestrum from the PATH, from any folder, with the installed copy's proxy"
# What the installed copy's settings dialog writes for a MODEM proxy.
as_user sh -c 'printf "%s\n" "[MODEM_PROXY]" "HTTP=dial.example:3128" "ProxyUse=1" >"$1/Kestrum.ini"' sh "$installation"
kioslaverc=$home/.config/kioslaverc
environment=$home/.config/environment.d/60-kestrum-proxy.conf
for folder in "$home" /tmp; do
    in_session sh -c 'cd "$1" && kestrum -lan && kestrum -modem' sh "$folder" || die "kestrum -modem in $folder failed"
    grep -qF '"EnableAutodial"=hex:01,00,00,00' "$registry" || die "kestrum -modem in $folder did not switch"
    grep -qF '"ProxyServer"="http=dial.example:3128;"' "$registry" || die "kestrum -modem in $folder: not the installed profile"
    [ "$(in_session gsettings get org.gnome.system.proxy mode)" = "'manual'" ] || die "GNOME did not get the proxy ($folder)"
    [ "$(in_session gsettings get org.gnome.system.proxy.http host)" = "'dial.example'" ] || die "GNOME's host ($folder)"
    [ "$(as_user kreadconfig5 --file "$kioslaverc" --group 'Proxy Settings' --key httpProxy)" = "http://dial.example 3128" ] ||
        die "KDE did not get the proxy ($folder)"
    grep -qF 'http_proxy="http://dial.example:3128/"' "$environment" || die "the environment file lacks the proxy ($folder)"
done
[ ! -e "$home/Kestrum.ini" ] || die "a run from the home folder wrote a settings file there"

step "kestrum --help and --version"
as_user kestrum --help >"$work/help" || die "kestrum --help failed"
grep -q '^Usage: kestrum' "$work/help" || die "kestrum --help: $(cat "$work/help")"
as_user env LANG=ja_JP.UTF-8 kestrum --help | grep -q '^使い方: kestrum' || die "kestrum --help is not Japanese under ja_JP"
[ "$(as_user kestrum --version)" = "Kestrum $version" ] || die "kestrum --version is not Kestrum $version"

step "kestrum --uninstall"
in_session kestrum --uninstall || die "kestrum --uninstall failed"
[ "$(in_session gsettings get org.gnome.system.proxy mode)" = "'auto'" ] || die "GNOME's mode is not the user's again"
[ "$(in_session gsettings get org.gnome.system.proxy.http host)" = "'own.example'" ] || die "GNOME's host is not the user's"
[ "$(as_user kreadconfig5 --file "$kioslaverc" --group 'Proxy Settings' --key ProxyType)" = 2 ] || die "KDE is not the user's"
[ -z "$(as_user kreadconfig5 --file "$kioslaverc" --group 'Proxy Settings' --key httpProxy)" ] || die "KDE keeps Kestrum's proxy"
[ "$(as_user kreadconfig5 --file "$kioslaverc" --group General --key keep)" = me ] || die "KDE lost the user's own group"
[ ! -e "$environment" ] || die "the environment file is left"
left=$(find "$home" \( -iname '*kestrum*' -o -name 'Kest*' -o -name '*ﾓｰﾄﾞ*' -o -name installation \) -print)
[ -z "$left" ] || die "kestrum --uninstall left: $left"
[ -d "$home/My Apps/deeper" ] || die "kestrum --uninstall removed more than the installation folder"

step "manual page"
man_errors=$(MANWIDTH=80 man --warnings -l /usr/share/man/man1/kestrum.1.gz 2>&1 >/dev/null)
[ -z "$man_errors" ] || die "the manual page renders with warnings: $man_errors"
MANWIDTH=80 man -l /usr/share/man/man1/kestrum.1.gz | grep -q 'EXIT STATUS' || die "the manual page does not render"

step "metainfo and menu entry"
appstreamcli validate --no-net /usr/share/metainfo/org.kestrum.Kestrum.metainfo.xml || die "appstreamcli validate failed"
desktop-file-validate /usr/share/applications/org.kestrum.Kestrum.desktop || die "desktop-file-validate failed"

step "bash completion of a fixture registry file"
cp -r tests/package "$work/completion" && chmod -R a+rX "$work/completion"
as_user bash "$work/completion/completion_test.sh" /usr/share/bash-completion/completions/kestrum /usr/bin/kestrum \
    "$work/completion/fixtures/HKEY_CURRENT_USER.reg" || die "the installed completion fails its test"
# bash-completion finds it by either name.
for name in kestrum Kestrum; do
    as_user bash -c ". /usr/share/bash-completion/bash_completion; __load_completion $name && complete -p $name" \
        | grep -q _kestrum || die "bash-completion does not load the completion for $name"
done

step "purging"
userdel -r "$user" >/dev/null 2>&1 || true
dpkg -L kestrum >"$work/owned"
dpkg --purge kestrum >/dev/null || die "dpkg --purge failed"
installed=0
find /usr -xdev \( -name mimeinfo.cache -o -name icon-theme.cache \) -prune -o -print | sort >"$work/usr.after"
left=$(comm -13 "$work/usr.before" "$work/usr.after")
[ -z "$left" ] || die "left behind under /usr after the purge: $left"
while IFS= read -r path; do
    [[ $path == /usr/* ]] || continue
    if [ -e "$path" ] || [ -L "$path" ]; then
        grep -qxF "$path" "$work/usr.before" || die "left behind after the purge: $path"
    fi
done <"$work/owned"

cd "$source_dir"
echo "package-check: all checks passed"
