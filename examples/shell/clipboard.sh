#!/bin/sh
# SPDX-License-Identifier: MIT
# Puts a text on the clipboard with the vondrel command and reads it back. The text stays on the
# clipboard after the command ends, until another program takes it.
#
#   sh clipboard.sh "text to share"
set -eu
text=${1:?usage: clipboard.sh <text>}
if [ -z "${DISPLAY:-}" ]; then
  echo "clipboard.sh: no display (DISPLAY is not set)" >&2
  exit 1
fi
vondrel=${VONDREL:-vondrel}
# Calls joined by "+" run in one process, so the reason of a failure is still there to read.
result=$("$vondrel" SendClipText "$text" + GetLastErrorText)
if [ "$(echo "$result" | head -n 1)" != 0 ]; then
  echo "clipboard.sh: $(echo "$result" | tail -n 1)" >&2
  exit 1
fi
echo "on the clipboard: $("$vondrel" GetClipText)"
