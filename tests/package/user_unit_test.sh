#!/usr/bin/env bash
# The follower's systemd user unit passes systemd-analyze --user verify without a word on
# standard error (a misspelt key only warns there), pointed at the built follower; and
# its autostart alternative starts the same program and is skipped by systemd's
# autostart generator, so that the two never both run it.
# Usage: user_unit_test.sh <package source folder> <ship folder>
set -u
dir=$1
dist=$(realpath "$2")
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

unit=$dir/kestrum-follow.service
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
[ "$exec_start" = /usr/lib/kestrum/kestrum-follow ] || fail "ExecStart is [$exec_start], not the packaged follower"
grep -q '^WantedBy=' "$unit" || fail "the unit cannot be enabled"

# The packaged paths do not exist here: the unit is checked against the built follower,
# and the manual page it names against the source.
mkdir -p "$work/units" "$work/man/man1" "$work/runtime"
chmod 700 "$work/runtime"
sed "s|^ExecStart=.*|ExecStart=$dist/kestrum-follow|" "$unit" >"$work/units/kestrum-follow.service"
cp "$dir/kestrum.1" "$work/man/man1/"
errors=$(cd "$work" && MANPATH=$work/man XDG_RUNTIME_DIR=$work/runtime \
    systemd-analyze --user verify "$work/units/kestrum-follow.service" 2>&1 >/dev/null)
rc=$?
[ "$rc" -eq 0 ] || fail "systemd-analyze --user verify exits $rc"
[ -z "$errors" ] || fail "systemd-analyze --user verify says: $errors"

entry=$dir/kestrum-follow.desktop
[ "$(sed -n 's/^Exec=//p' "$entry")" = "$exec_start" ] || fail "the autostart entry starts another program than the unit"
grep -qx 'X-systemd-skip=true' "$entry" || fail "systemd's autostart generator would start the entry beside the unit"
desktop-file-validate "$entry" || fail "desktop-file-validate $entry"

echo "user unit checked, $failures failures"
[ "$failures" -eq 0 ]
