#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every program in examples/ against the built library and checks its output against
# independent tools: the C program (checksums against md5sum and zlib, the archive against
# unzip -l and unzip -p), the Python and LuaJIT scripts
# (a text fetched from a local HTTP server, also under a tqdm bar) and the shell script (the clipboard, on a private X
# server).
set -euo pipefail
source_dir=$1 library=$2 cli=$3 cc=$4 python=$5
examples=$source_dir/examples
work=$(mktemp -d)
server=
cleanup() {
  [[ -n $server ]] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
export VONDREL_LIBRARY=$library

# C: checksums of a folder's files, packed into a ZIP archive.
libdir=$(dirname "$library")
"$cc" -Wall -Wextra -Werror "$examples/c/checksum_zip.c" -I "$source_dir/include" -L "$libdir" \
  -lvondrel -Wl,-rpath,"$libdir" -o "$work/checksum_zip"
mkdir "$work/folder" "$work/folder/sub"
printf 'hello' >"$work/folder/a.txt"
# A binary file with zero bytes early in it: its CRC-32 is of every byte, its MD5 is left out.
{ printf 'ab\0cd'; head -c 100000 /dev/urandom; } >"$work/folder/b.bin"
out=$("$work/checksum_zip" "$work/folder" "$work/folder.zip")
crc32() {
  "$python" -c 'import sys, zlib; c = zlib.crc32(open(sys.argv[1], "rb").read()); print(c - (1 << 32) if c >= 1 << 31 else c)' "$1"
}
expected=$(printf '%-12s %-32s  %s\n' "$(crc32 "$work/folder/a.txt")" \
  "$(md5sum <"$work/folder/a.txt" | cut -d' ' -f1)" a.txt "$(crc32 "$work/folder/b.bin")" - b.bin
  echo "2 files packed into $work/folder.zip")
[[ $out == "$expected" ]] || fail "C example:"$'\n'"$out"$'\n'"expected:"$'\n'"$expected"
listing=$(unzip -Z1 "$work/folder.zip")
[[ $listing == $'a.txt\nb.bin' ]] || fail "C example's archive holds: $listing"
# Read whole before it is searched: grep -q ending the pipe early would fail it under pipefail.
sizes=$(unzip -l "$work/folder.zip")
grep -qE '^ *100005 .* b\.bin$' <<<"$sizes" || fail "C example's archive: $sizes"
cmp -s <(unzip -p "$work/folder.zip" b.bin) "$work/folder/b.bin" || fail "C example's archive changed b.bin"

# A local HTTP server for the Python and LuaJIT scripts.
mkdir "$work/site"
printf 'First line of the notes\nsecond line\nthird line\n' >"$work/site/notes.txt"
# The log exists before the server starts: the background shell opens it only once it runs, and
# the loop below may read it first.
: >"$work/server.log"
"$python" "$source_dir/tests/examples/text_server.py" "$work/site" >"$work/server.log" 2>&1 &
server=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^serving on port \([0-9]*\)$/\1/p' "$work/server.log")
  [[ -n $port ]] && break
  kill -0 "$server" 2>/dev/null || { cat "$work/server.log"; fail "the HTTP server did not start"; }
  sleep 0.05
done
[[ -n $port ]] || fail "the HTTP server did not start"
url=http://127.0.0.1:$port/notes.txt

# Python: the text's size, lines and MD5, and the same text saved to a file.
out=$(PYTHONPATH=$source_dir/bindings/python PYTHONDONTWRITEBYTECODE=1 \
  "$python" "$examples/python/fetch_text.py" "$url" "$work/copy.txt")
md5=$(md5sum <"$work/site/notes.txt" | cut -d' ' -f1)
crc=$("$python" -c 'import sys, zlib; c = zlib.crc32(open(sys.argv[1], "rb").read()); print(c - (1 << 32) if c >= 1 << 31 else c)' "$work/site/notes.txt")
[[ $out == "47 bytes, 3 lines, MD5 $md5"$'\n'"saved to $work/copy.txt: CRC-32 $crc" ]] ||
  fail "Python example: $out"
cmp -s "$work/site/notes.txt" "$work/copy.txt" || fail "Python example saved another text"
# A server that cannot be reached ends it with the reason of the exception it caught.
out=$(PYTHONPATH=$source_dir/bindings/python PYTHONDONTWRITEBYTECODE=1 \
  "$python" "$examples/python/fetch_text.py" http://127.0.0.1:1/ "$work/none.txt" 2>&1) &&
  fail "Python example with no server"
[[ $out == "fetch_text.py: GetHttpString: cannot connect to 127.0.0.1 port 1: Connection refused" ]] ||
  fail "Python example with no server: $out"

# Python with tqdm: the same text downloaded under a bar that ends full.
err=$(PYTHONPATH=$source_dir/bindings/python PYTHONDONTWRITEBYTECODE=1 \
  "$python" "$examples/python/download_with_bar.py" "$url" "$work/bar.txt" 2>&1 >/dev/null) ||
  fail "Python bar example: $err"
cmp -s "$work/site/notes.txt" "$work/bar.txt" || fail "Python bar example saved another text"
[[ $err == *"100%"*"47.0/47.0"* ]] || fail "Python bar example's bar: $err"

# LuaJIT: the text's first line, lines and SHA-1.
out=$(luajit "$examples/lua/fetch_text.lua" "$url")
sha1=$(sha1sum <"$work/site/notes.txt" | cut -d' ' -f1)
[[ $out == "first line: First line of the notes"$'\n'"lines: 3"$'\n'"SHA-1: $sha1" ]] ||
  fail "LuaJIT example: $out"

# Shell: a text on the clipboard and read back, on a private X server.
out=$(VONDREL=$cli xvfb-run -a sh -c '
  sh "$1" "shared from the shell"; status=$?
  "$VONDREL" ClearClip >/dev/null
  exit $status' sh "$examples/shell/clipboard.sh")
[[ $out == "on the clipboard: shared from the shell" ]] || fail "shell example: $out"
out=$(env -u DISPLAY VONDREL=$cli sh "$examples/shell/clipboard.sh" x 2>&1) && fail "shell example without a display"
[[ $out == "clipboard.sh: no display (DISPLAY is not set)" ]] || fail "shell example without a display: $out"
echo ok
