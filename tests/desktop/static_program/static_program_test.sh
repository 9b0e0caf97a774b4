#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A program linked with the static library, copied into a folder that holds a planted X11 module
# beside it and in vondrel/ beside it, under a private Xvfb: the program with the build tree as
# its module folder puts a text on the clipboard and reads it back through the real module and
# owner program, and the planted module is never loaded; the program with the installation's
# folder, where no module lies, fails with a reason that names that folder.
set -euo pipefail
installed=$1 here=$2 planted=$3 folder=${4%/}/
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/vondrel"
cp "$installed" "$here" "$work/"
cp "$planted" "$work/libvondrel-x11.so"
cp "$planted" "$work/vondrel/libvondrel-x11.so"
export PLANTED_MARK=$work/planted-module-loaded
unset WAYLAND_DISPLAY
run() { (cd "$work" && xvfb-run -a "./$1" "$2" 2>&1); }
out=$(run "$(basename "$here")" "from a static program")
[[ $out == $'0 \nfrom a static program|' ]] || { echo "through the module folder: $out"; exit 1; }
[[ ! -e $PLANTED_MARK ]] || { echo "the module planted beside the program was loaded"; exit 1; }
if [[ ! -e $folder/libvondrel-x11.so ]]; then
  out=$(run "$(basename "$installed")" "text")
  missing="X11: the module libvondrel-x11.so could not be loaded from $folder"
  [[ $out == "-1 SendClipText: $missing"$'\n'"|GetClipText: $missing" ]] ||
    { echo "without the module folder: $out"; exit 1; }
  [[ ! -e $PLANTED_MARK ]] || { echo "the module planted beside the program was loaded"; exit 1; }
fi
echo ok
