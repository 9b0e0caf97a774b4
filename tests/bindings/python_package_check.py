# SPDX-License-Identifier: MIT
"""Checks of the vondrel package as a user gets it, run by python_package_test.sh."""
import ast
import inspect
import os
import re
import tempfile
import unittest
import zipfile

import vondrel


class Package(unittest.TestCase):
    def test_loads_the_library_expected(self):
        self.assertEqual(vondrel.library_path, os.environ["VONDREL_EXPECT_LIBRARY"])

    def test_every_export_is_typed_and_described(self):
        with open(os.environ["VONDREL_EXPORT_LIST"]) as f:
            names = re.findall(r"^VONDREL_EXPORT\(\w+,\s*(\w+),", f.read(), re.M)
        self.assertEqual(list(vondrel.EXPORTS), names)
        stub = os.path.join(os.path.dirname(vondrel.__file__), "__init__.pyi")
        if os.path.exists(stub):  # built packages carry the typed interface
            with open(stub) as f:
                tree = ast.parse(f.read())
            typed = {n.name: [a.arg for a in n.args.posonlyargs] for n in tree.body
                     if isinstance(n, ast.FunctionDef)}
            self.assertEqual(list(typed), ["last_error", "last_error_code", "progress"] + names)
            self.assertEqual(typed["SaveFile"], ["path", "text"])
        elif "site-packages" in vondrel.__file__:
            self.fail("the installed package has no __init__.pyi")
        for name in names:
            fn = getattr(vondrel, name)
            self.assertTrue(fn.__doc__.strip() and "Returns:" in fn.__doc__ or name == "About",
                            name)
            self.assertEqual(len(inspect.signature(fn).parameters), len(vondrel.SIGNATURES[name][1]))
        self.assertIn("-1 on failure", vondrel.SaveFile.__doc__)

    def test_calls_of_several_families(self):
        self.assertEqual(vondrel.IncVar(41), 42)
        self.assertEqual(vondrel.ReverseStr("abc"), b"cba")
        self.assertEqual(vondrel.MD5("hello"), b"5d41402abc4b2a76b9719d911017c592")
        self.assertEqual(vondrel.DecodeBase64(vondrel.EncodeBase64(b"\x01bytes\xff")), b"\x01bytes\xff")
        self.assertEqual(vondrel.Date2Julian("01/01/2000"), 2451545)
        self.assertEqual(vondrel.BitShiftLeft(1, 33), 2)
        self.assertGreater(vondrel.GetCpuCount(), 0)
        with tempfile.TemporaryDirectory() as folder:
            text_file = os.path.join(folder, "notes.txt")
            self.assertEqual(vondrel.SaveFile(text_file, "first line\n"), 0)
            self.assertEqual(vondrel.LoadFile(text_file), b"first line\n")
            archive = os.path.join(folder, "notes.zip")
            vondrel.MakePackedFile(archive, 3)
            vondrel.AddPackedFile(text_file, "notes.txt", 3)
            vondrel.ClosePackedFile(3)
            with zipfile.ZipFile(archive) as z:
                self.assertEqual(z.read("notes.txt"), b"first line\n")
        with self.assertRaises(TypeError):
            vondrel.IncVar()


if __name__ == "__main__":
    unittest.main()
