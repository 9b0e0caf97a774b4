"""The Python binding: signatures match the library's export list, texts round-trip losslessly."""
import os
import re
import sys
import unittest

root = os.environ["VONDREL_SOURCE_DIR"]
sys.path.insert(0, os.path.join(root, "bindings", "python"))
import vondrel  # noqa: E402


def export_list():
    table = {}
    with open(os.path.join(root, "src", "abi", "export_list.inc")) as f:
        for line in f:
            m = re.match(r"VONDREL_EXPORT\(\w+,\s*(\w+),\s*(\w),\s*\(([^)]*)\)\)", line)
            if m:
                table[m.group(1)] = (m.group(2), "".join(a.strip() for a in m.group(3).split(",") if a.strip()))
    return table


class Binding(unittest.TestCase):
    def test_signatures_match_the_export_list(self):
        self.assertEqual(vondrel.SIGNATURES, export_list())

    def test_every_listed_export_is_offered(self):
        listed = export_list()
        self.assertEqual(sorted(vondrel.__all__), sorted(listed))
        for name, (_, args) in listed.items():
            fn = getattr(vondrel, name)
            self.assertEqual(len(fn.__signature__.parameters), len(args), name)
            with self.assertRaises(TypeError, msg=name):
                fn(*([0] * (len(args) + 1)))
        self.assertEqual(vondrel.IncVar(2147483647), -2147483648)

    def test_texts_round_trip(self):
        raw = bytes(range(1, 256))
        self.assertEqual(vondrel.ReverseStr(raw), raw[::-1])
        first = vondrel.ReverseStr("äb")  # str goes in as UTF-8
        self.assertEqual(first, "äb".encode()[::-1])
        second = vondrel.ReverseStr("xyz")
        self.assertEqual(first, "äb".encode()[::-1])  # copied out before the next call
        self.assertEqual(second, b"zyx")
        self.assertEqual(vondrel.ReverseStr(None), b"")


if __name__ == "__main__":
    unittest.main()
