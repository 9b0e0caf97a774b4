#!/usr/bin/env bash
# Every export of the export list has a reference page (its own name, showing its family's page,
# which documents it with arguments and result), a one-line description beside its signature in
# `vondrel --list` and a full description in `vondrel --help <Export>`; Doxygen reports nothing
# undocumented.
set -euo pipefail
source_dir=$1 build=$2 cli=$3
man3=$build/doc/man/man3
[[ -d $man3 && -f $build/doc/vondrel.1.gz ]] || { echo "reference pages were not built (doxygen, scdoc)"; exit 1; }
if [[ -s $build/doc/warnings.txt ]]; then
  echo "doxygen warnings:"; cat "$build/doc/warnings.txt"; exit 1
fi
mapfile -t names < <(sed -n 's/^VONDREL_EXPORT([a-z]*, *\([A-Za-z0-9_]*\),.*/\1/p' "$source_dir/src/abi/export_list.inc")
[[ ${#names[@]} -gt 0 ]] || { echo "no exports read from the export list"; exit 1; }
list=$(env -u DISPLAY -u WAYLAND_DISPLAY "$cli" --list)
failed=0
for name in "${names[@]}"; do
  page=$man3/$name.3.gz
  if [[ ! -f $page ]]; then echo "$name: no page $name.3"; failed=1; continue; fi
  target=$(zcat "$page" | sed -n 's|^\.so man3/||p')
  [[ -n $target ]] && page=$man3/$target.gz
  # The page's section on the function, with its result stated.
  section=$(MANWIDTH=200 man -l "$page" 2>/dev/null | sed -n "/^   [^ ].*[ *]$name (/,/^   [^ ]/p")
  grep -q "Returns" <<<"$section" || { echo "$name: its page has no section with a result"; failed=1; }
  line=$(grep -E "^$name\(" <<<"$list" || true)
  described='\) -> [a-z]+ +[^ ]'
  [[ $line =~ $described ]] || { echo "$name: no description in --list: '$line'"; failed=1; }
  help=$("$cli" --help "$name")
  [[ $(wc -l <<<"$help") -ge 5 ]] || { echo "$name: --help is too short:"; echo "$help"; failed=1; }
done
MANWIDTH=100 man -l "$build/doc/vondrel.1.gz" >/dev/null
exit $failed
