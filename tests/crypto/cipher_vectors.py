#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints the envelopes of text_cipher_test.cpp's known-answer table.

A second, independent writing of the text cipher (key block, shifted tables, little-endian words,
chaining, Base64), so the table checks the C++ code against the cipher's definition rather than
against itself. Run: python3 cipher_vectors.py
"""
import base64
import hashlib
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "src", "crypto"))
import gen_pi_tables  # noqa: E402

PI = gen_pi_tables.pi_fraction_words(18 + 1024)
M = 0xFFFFFFFF


class Cipher:
    def __init__(self, key):
        self.p = PI[:18]
        s = [0, 0] + PI[18:18 + 1022]
        self.s = [s[256 * i:256 * (i + 1)] for i in range(4)]
        block = key[:16] if len(key) >= 16 else key + hashlib.md5(key).hexdigest().encode()[:16 - len(key)]
        k = struct.unpack("<4I", block)
        self.p = [w ^ k[i % 4] for i, w in enumerate(self.p)]
        l = r = 0
        for i in range(0, 18, 2):
            l, r = self.encrypt(l, r)
            self.p[i], self.p[i + 1] = l, r
        for box in self.s:
            for j in range(0, 256, 2):
                l, r = self.encrypt(l, r)
                box[j], box[j + 1] = l, r

    def f(self, x):
        s = self.s
        return (((s[0][x >> 24] + s[1][(x >> 16) & 255]) & M) ^ s[2][(x >> 8) & 255]) + s[3][x & 255] & M

    def encrypt(self, l, r):
        for i in range(16):
            l ^= self.p[i]
            r ^= self.f(l)
            l, r = r, l
        l, r = r, l
        return l ^ self.p[17], r ^ self.p[16]


def envelope(text, key, v0, v1, header=None):
    c = Cipher(key)
    n = len(text) if header is None else header
    plain = struct.pack("<Q", n) + text
    plain += b" " * (-len(plain) % 8)
    out = struct.pack("<2I", v0, v1)
    pl, pr = v0, v1
    for i in range(0, len(plain), 8):
        l, r = struct.unpack("<2I", plain[i:i + 8])
        pl, pr = c.encrypt(l ^ pl, r ^ pr)
        out += struct.pack("<2I", pl, pr)
    return base64.b64encode(out).decode()


CASES = [
    (b"", b"", 0, 0),
    (b"Hello, World!", b"secret", 1262304000, 123000000),
    (b"exactly 16 bytes", b"a key of more than sixteen bytes", 0xFFFFFFFF, 0x89ABCDEF),
    (b"\xe4\xf6\xfc \xff\x80 trailing  ", b"0123456789abcdef", 2147471999, 4294967295),
]


def main():
    for text, key, v0, v1 in CASES:
        print('{"%s", "%s", 0x%08Xu, 0x%08Xu, "%s"},' % (
            "".join("\\x%02x" % b if b > 126 else chr(b) for b in text), key.decode(), v0, v1,
            envelope(text, key, v0, v1)))
    # A header that promises more bytes than the envelope holds: the text is followed by spaces.
    print('header 20 for "abc":', envelope(b"abc", b"k", 1, 2, header=20))
    # A header that counts a zero byte in: the text stops at it.
    print('header 5 for "ab\\0cd":', envelope(b"ab\0cd", b"k", 1, 2))


if __name__ == "__main__":
    main()
