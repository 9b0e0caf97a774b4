#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Downloads a URL to a file with a tqdm progress bar; Ctrl-C cancels and keeps the old file.

    pip install ./bindings/python tqdm   (or: sudo apt install python3-tqdm)
    python3 download_with_bar.py http://127.0.0.1:8000/big.iso big.iso
"""
import sys

from tqdm import tqdm

import vondrel

if len(sys.argv) != 3:
    sys.exit("usage: download_with_bar.py <url> <file>")
url, path = sys.argv[1], sys.argv[2]

with tqdm(desc=path, unit="B", unit_scale=True, unit_divisor=1024) as bar:
    def show(done, total):
        if total >= 0:  # -1 until the server says how long the body is, or to the end
            bar.total = total
        bar.update(done - bar.n)

    try:
        with vondrel.progress(show):
            failed = vondrel.DownloadHTTPFile(url, path) != 0
    except KeyboardInterrupt:
        # Raised from inside the download, which stopped at once and left the file as it was.
        bar.close()
        sys.exit(f"cancelled: {path} is as it was")
if failed:
    sys.exit(vondrel.last_error().decode())
