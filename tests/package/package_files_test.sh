#!/usr/bin/env bash
# The package's manual page renders without warnings, its menu entry and metainfo
# pass their validators, and the manual page and the changelog carry the program's
# version (core/version.h).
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

version=$(sed -n 's/.*kVersion = "\([0-9.]*\)".*/\1/p' "$dir/../core/version.h")
[ -n "$version" ] || fail "no version in core/version.h"
grep -q "^\.TH KESTRUM 1 [0-9-]* \"Kestrum $version\"" "$dir/kestrum.1" || fail "kestrum.1 does not carry version $version"
head -n 1 "$dir/changelog" | grep -qF "kestrum ($version)" || fail "the changelog's first entry is not version $version"
grep -A1 '<releases>' "$dir/org.kestrum.Kestrum.metainfo.xml" | grep -qF "<release version=\"$version\"" ||
    fail "the metainfo's newest release is not version $version"
for option in --help --version --uninstall; do
    grep -qF -- "${option//-/\\-}" "$dir/kestrum.1" || fail "kestrum.1 does not list $option"
    grep -qF -- "$option" "$dir/kestrum.bash-completion" || fail "the completion does not offer $option"
done

desktop-file-validate "$dir"/*.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net "$dir"/*.metainfo.xml >/dev/null || fail "appstreamcli validate: $(appstreamcli validate --no-net "$dir"/*.metainfo.xml)"

echo "package files checked, $failures failures"
[ "$failures" -eq 0 ]
