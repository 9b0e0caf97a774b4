#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion of the vondrel command: export names at a call's start (also after "+"),
# file names for the arguments the header names as paths, nothing for other arguments.
set -euo pipefail
source_dir=$1 cli_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PATH=$cli_dir:$PATH
# shellcheck source=/dev/null
source "$source_dir/tools/vondrel.bash-completion"
mkdir "$work/folder"
touch "$work/folder/notes.txt" "$work/folder/nothing.bin"
cd "$work/folder"

complete_line() {  # the completions of the words given, the last one being completed
  COMP_WORDS=(vondrel "$@")
  COMP_CWORD=$#
  _vondrel
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' '
}
failed=0
check() {  # check <expected> <words...>
  local expected=$1 got; shift
  got=$(complete_line "$@")
  [[ $got == "$expected" ]] || { echo "vondrel $*<TAB>: expected '$expected', got '$got'"; failed=1; }
}
check "GetFileAttribute GetFileExtension GetFileSize GetFilesDate" GetFil
check "LoadFile" IncVar 1 + Load
check "notes.txt nothing.bin" SaveFile ""
check "notes.txt" SaveFile no "hello" + LoadFile note
check "" StrField abc ""
check "+" IncVar 41 ""
check "--fail --help --list --quiet --version" --
check "GetFileAttribute GetFileExtension GetFileSize GetFilesDate" --fail GetFil
check "--fail --quiet" --quiet --
check "notes.txt" --quiet --fail LoadFile note
check "notes.txt" --fail SaveFile no "hello" + LoadFile note
check "SaveDialog SaveFile" --help Save
exit $failed
