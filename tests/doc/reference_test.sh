#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every export of the export list has its own reference page (NAME with both names, SYNOPSIS with
# the header and the prototype, DESCRIPTION, RETURN VALUE, ERRORS, an EXAMPLE that compiles, SEE
# ALSO), shown under its prefixed name too, dated by the source; vondrel(3) names it among its
# family's exports; `vondrel --list` has a one-line description beside its signature and
# `vondrel --help <Export>` a full one. Neither Doxygen nor man reports a problem.
set -euo pipefail
source_dir=$1 build=$2 cli=$3 cc=$4 date=$5  # date: the pages' date, as the build worked it out
man3=$build/doc/man/man3
[[ -d $man3 && -f $build/doc/vondrel.1.gz ]] || { echo "reference pages were not built (doxygen, scdoc)"; exit 1; }
if [[ -s $build/doc/warnings.txt ]]; then
  echo "doxygen warnings:"; cat "$build/doc/warnings.txt"; exit 1
fi
mapfile -t names < <(sed -n 's/^VONDREL_EXPORT([a-z]*, *\([A-Za-z0-9_]*\),.*/\1/p' "$source_dir/src/abi/export_list.inc")
[[ ${#names[@]} -gt 0 ]] || { echo "no exports read from the export list"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
render() { (cd "$man3/.." && LC_ALL=C MANWIDTH=200 man --warnings -l "$1" 2>&1); }
list=$(env -u DISPLAY -u WAYLAND_DISPLAY "$cli" --list)
overview=$(render "$man3/vondrel.3.gz")
overview_source=$(zcat "$man3/vondrel.3.gz")
failed=0
for name in "${names[@]}"; do
  page=$man3/$name.3.gz
  if [[ ! -f $page ]]; then echo "$name: no page $name.3"; failed=1; continue; fi
  [[ $(zcat "$man3/vondrel_$name.3.gz" 2>/dev/null) == ".so man3/$name.3" ]] ||
    { echo "$name: vondrel_$name.3 does not show $name.3"; failed=1; }
  zcat "$page" | grep -q "^\.TH \"$name\" \"3\" \"$date\" " || { echo "$name: not dated $date"; failed=1; }
  text=$(render "$page")
  if grep -q 'warning' <<<"$text"; then echo "$name: man warns:"; grep warning <<<"$text"; failed=1; fi
  grep -q "^       $name, vondrel_$name - [^ ]" <<<"$text" || { echo "$name: its NAME line"; failed=1; }
  for section in SYNOPSIS DESCRIPTION 'RETURN VALUE' ERRORS EXAMPLE 'SEE ALSO'; do
    grep -qx "$section" <<<"$text" || { echo "$name: no $section"; failed=1; }
  done
  grep -q "^       #include <vondrel.h>" <<<"$text" || { echo "$name: no #include in SYNOPSIS"; failed=1; }
  # man justifies the line, which may widen the space after the name.
  grep -qE "^       $name +returns " <<<"$text" || { echo "$name: RETURN VALUE states no result"; failed=1; }
  sed -n '/^EXAMPLE$/,/^SEE ALSO$/p' <<<"$text" | sed '1d;$d;s/^       //' >"$work/$name.c"
  "$cc" -fsyntax-only -Wall -Wextra -Werror -I "$source_dir/include" "$work/$name.c" 2>&1 ||
    { echo "$name: its EXAMPLE does not compile"; failed=1; }
  grep -qw "$name" <<<"$overview_source" || { echo "$name: not in vondrel(3)"; failed=1; }
  line=$(grep -E "^$name\(" <<<"$list" || true)
  described='\) -> [a-z]+ +[^ ]'
  [[ $line =~ $described ]] || { echo "$name: no description in --list: '$line'"; failed=1; }
  help=$("$cli" --help "$name")
  [[ $(wc -l <<<"$help") -ge 5 ]] || { echo "$name: --help is too short:"; echo "$help"; failed=1; }
done
# The functions with only a prefixed name have pages of their own, whose EXAMPLE compiles too.
for page in "$man3"/vondrel_*.3.gz; do
  zcat "$page" | grep -q '^\.so ' && continue
  name=$(basename "$page" .3.gz)
  sed -n '/^EXAMPLE$/,/^SEE ALSO$/p' <<<"$(render "$page")" | sed '1d;$d;s/^       //' >"$work/$name.c"
  "$cc" -fsyntax-only -Wall -Wextra -Werror -I "$source_dir/include" "$work/$name.c" 2>&1 ||
    { echo "$name: its EXAMPLE does not compile"; failed=1; }
done
for section in DESCRIPTION FAMILIES 'SEE ALSO'; do
  grep -qx "$section" <<<"$overview" || { echo "vondrel(3) has no $section"; failed=1; }
done
if grep -q warning <<<"$overview"; then echo "vondrel(3): man warns"; failed=1; fi
MANWIDTH=100 man -l "$build/doc/vondrel.1.gz" >/dev/null
exit $failed
