# SPDX-License-Identifier: MIT
"""Lists a ZIP archive with Python's own reader, for the packed-file tests.

One line per entry: the name's bytes as stored (hex), 1 when the name is flagged as UTF-8, the
compression method, and the entry's bytes (hex). The archive's checksums are verified first:
a damaged archive exits with status 1.
"""
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1]) as archive:
    if archive.testzip() is not None:
        sys.exit(1)
    for info in archive.infolist():
        utf8 = bool(info.flag_bits & 0x800)
        raw = info.filename.encode("utf-8" if utf8 else "cp437")
        print(raw.hex(), int(utf8), info.compress_type, archive.read(info).hex())
