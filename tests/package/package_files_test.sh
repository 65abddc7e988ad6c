#!/usr/bin/env bash
# The package's manual page renders without warnings, and its menu entry and
# metainfo pass their validators.
# Usage: package_files_test.sh <package source folder>
set -u
dir=$1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

warnings=$(MANWIDTH=80 man --warnings -l "$dir/kestrum.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "kestrum.1 renders with warnings: $warnings"
page=$(MANWIDTH=80 man -l "$dir/kestrum.1" 2>/dev/null)
for section in SYNOPSIS OPTIONS 'EXIT STATUS' ENVIRONMENT FILES EXAMPLES; do
    grep -qx "$section" <<<"$page" || fail "kestrum.1 has no section $section"
done
LC_ALL=C grep -n '[^[:print:][:space:]]' "$dir/kestrum.1" && fail "kestrum.1 must be ASCII: man renders other characters with warnings"

desktop-file-validate "$dir"/*.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net "$dir"/*.metainfo.xml >/dev/null || fail "appstreamcli validate: $(appstreamcli validate --no-net "$dir"/*.metainfo.xml)"

echo "package files checked, $failures failures"
[ "$failures" -eq 0 ]
