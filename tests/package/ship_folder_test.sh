#!/usr/bin/env bash
# Every program and module in the ship folder is stripped, and its debug information
# is in the build's debug folder, where its debug link points.
# Usage: ship_folder_test.sh <ship folder> <debug folder>
set -u
dist=$1 debug=$2
failures=0 checked=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
  checked=$((checked + 1))
  sections=$(readelf -SW "$file")
  for section in .symtab .debug_info .debug_line; do
    grep -qF " $section " <<<"$sections" && fail "$file still has $section"
  done
  link=$(readelf -p .gnu_debuglink "$file" 2>/dev/null | sed -n 's/^ *\[ *0\] *//p')
  if [ -z "$link" ]; then
    fail "$file has no debug link"
  elif [ ! -f "$debug/$link" ]; then
    fail "$file links to $link, which is not in $debug"
  elif ! readelf -SW "$debug/$link" 2>/dev/null | grep -qF ' .debug_info '; then
    fail "$debug/$link holds no debug information"
  fi
done < <(find "$dist" -type f -print0)

[ "$checked" -ge 3 ] || fail "only $checked programs found in $dist"
echo "$checked programs checked, $failures failures"
[ "$failures" -eq 0 ]
