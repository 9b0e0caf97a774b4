#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fetches a text over HTTP, prints its size, line count and MD5, and saves it to a file.

    pip install ./bindings/python     (or: sudo apt install ./libvondrel1_*.deb first)
    python3 fetch_text.py http://127.0.0.1:8000/notes.txt notes-copy.txt
"""
import sys

import vondrel

if len(sys.argv) != 3:
    sys.exit("usage: fetch_text.py <url> <file>")
url, path = sys.argv[1], sys.argv[2]

try:
    text = vondrel.GetHttpString(url)  # bytes, zero bytes included
    lines = vondrel.CountStr(text, "\n")
    print(f"{len(text)} bytes, {lines} lines, MD5 {vondrel.MD5(text).decode()}")
    vondrel.DownloadHTTPFile(url, path)
    print(f"saved to {path}: CRC-32 {vondrel.CRC32FileName(path).decode()}")
except vondrel.Error as e:  # an OSError: e.errno is ECONNREFUSED, ETIMEDOUT, ...
    sys.exit(f"fetch_text.py: {e.strerror}")
