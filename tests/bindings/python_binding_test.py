# SPDX-License-Identifier: MIT
"""The Python binding: signatures match the library's export list, texts round-trip losslessly."""
import base64
import errno
import os
import pathlib
import re
import sys
import tempfile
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
        self.assertEqual(sorted(vondrel.__all__), sorted(
            list(listed) + ["last_error", "last_error_code", "Error", "raw", "progress"]))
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

    def test_text_arguments_of_every_kind(self):
        digest = b"0cc175b9c0f1b6a831c399e269772661"  # MD5 of "a"
        for text in (b"a", "a", bytearray(b"a"), memoryview(b"a"), pathlib.PurePath("a")):
            self.assertEqual(vondrel.MD5(text), digest, repr(text))
        # A str holding a surrogate escape (a file name that is not UTF-8, as os.listdir gives it)
        # reaches the library as the byte it stands for.
        self.assertEqual(vondrel.ReverseStr("a\udcff"), b"\xffa")
        with tempfile.TemporaryDirectory() as folder:
            name = os.path.join(folder, os.fsdecode(b"\xff.txt"))
            self.assertEqual(vondrel.SaveFile(pathlib.Path(name), "x"), 0)
            self.assertEqual(os.listdir(os.fsencode(folder)), [b"\xff.txt"])
            self.assertEqual(vondrel.FileExists(name), 1)

    def test_bad_arguments_are_refused_before_the_call(self):
        cases = [
            (ValueError, "MD5() argument 'text' holds a zero byte", vondrel.MD5, (b"a\0b",)),
            (ValueError, "'pattern' holds a zero byte", vondrel.CountStr, ("ab", "\0")),
            (OverflowError, "IncVar() argument 'x' is 1099511627776", vondrel.IncVar, (2**40,)),
            (OverflowError, "argument 'x' is -2147483649", vondrel.IncVar, (-2**31 - 1,)),
            (OverflowError, "argument 'x' is 2147483648", vondrel.IncVar, (2**31,)),
            (TypeError, "IncVar() argument 'x' must be int, not str", vondrel.IncVar, ("1",)),
            (TypeError, "IncVar() argument 'x' must be int, not float", vondrel.IncVar, (1.0,)),
            (TypeError, "SaveFile() argument 'path' must be str, bytes, bytearray, memoryview, "
             "os.PathLike or None, not int", vondrel.SaveFile, (1, "x")),
            (TypeError, "Cosine() argument 'x' must be float, not str", vondrel.Cosine, ("1",)),
            (TypeError, "IncVar() takes 1 positional argument but 2 were given",
             vondrel.IncVar, (1, 2)),
        ]
        for error, message, fn, args in cases:
            with self.assertRaises(error, msg=(fn.__name__, args)) as caught:
                fn(*args)
            self.assertIn(message, str(caught.exception))
        self.assertEqual(vondrel.IncVar(2**31 - 1), -2**31)
        self.assertEqual(vondrel.IncVar(-2**31), -2**31 + 1)

    def test_failures_raise_an_oserror_with_the_errno_and_the_reason(self):
        with tempfile.TemporaryDirectory() as folder:
            missing = os.path.join(folder, "missing")
            cases = [
                (FileNotFoundError, errno.ENOENT, vondrel.LoadFile, (missing,),
                 "LoadFile: No such file or directory", b""),
                (FileNotFoundError, errno.ENOENT, vondrel.GetFileSize, (missing,),
                 "GetFileSize: No such file or directory", -1.0),
                (FileExistsError, errno.EEXIST, vondrel.MakeDirectory, (folder,),
                 "MakeDirectory: File exists", 0),
                (OSError, errno.EINVAL, vondrel.MakePackedFile, (missing, -1),
                 "MakePackedFile: packed-file numbers below 0 name nothing", -1),
                (ProcessLookupError, errno.ESRCH, vondrel.KillProcess, ("no-such-program-here",),
                 "KillProcess: no running program fits the name", -1),
            ]
            for kind, code, fn, args, reason, result in cases:
                with self.assertRaises(kind, msg=fn.__name__) as caught:
                    fn(*args)
                error = caught.exception
                self.assertIsInstance(error, vondrel.Error)
                self.assertEqual((error.errno, error.strerror, error.export, error.result),
                                 (code, reason, fn.__name__, result))
                # The plain function gives the failure result, and the reason stays readable.
                self.assertEqual(getattr(vondrel.raw, fn.__name__)(*args), result)
                self.assertEqual(vondrel.last_error(), reason.encode())
                self.assertEqual(vondrel.last_error_code(), code)
            # Results that merely look like failures raise nothing.
            self.assertEqual(vondrel.FileExists(missing), 0)
            self.assertEqual(vondrel.FindStr("abc", "x", 1), 0)
            self.assertEqual(vondrel.last_error_code(), 0)
            # A folder that is gone although an entry could not be removed is a success.
            self.assertEqual(vondrel.RemoveDirectory(folder, ""), 1)
        self.assertEqual(vondrel.GetLastErrorText(), b"")
        self.assertEqual(vondrel.IncVar(1), 2)

    def test_progress_reports_and_cancels_the_calls_of_its_block(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "data.txt")
            text = "x" * (12 << 20)
            seen = []
            with vondrel.progress(lambda done, total: seen.append((done, total))):
                self.assertEqual(vondrel.SaveFile(path, text), 0)
                inner = []
                with vondrel.progress(lambda done, total: inner.append(done)):
                    vondrel.CRC32FileName(path)
                self.assertEqual(inner[0], 0)
                self.assertEqual(vondrel.CountLines(path, "\n"), 0)
            self.assertEqual(seen[0], (0, len(text)))
            self.assertEqual(seen[-1], (len(text), len(text)))
            self.assertEqual(len([s for s in seen if s[0] == 0]), 2, seen)  # SaveFile, CountLines
            after = len(seen)
            vondrel.CRC32FileName(path)  # no block: nothing reported
            self.assertEqual(len(seen), after)

            # True cancels: Error with ECANCELED, the old file kept. An exception the function
            # raises cancels the call as well and comes out of it.
            with self.assertRaises(vondrel.Error) as raised:
                with vondrel.progress(lambda done, total: True):
                    vondrel.SaveFile(path, "new")
            self.assertEqual(raised.exception.errno, errno.ECANCELED)
            self.assertEqual(raised.exception.strerror,
                             "SaveFile: cancelled by the progress function")
            self.assertIsInstance(raised.exception, OSError)

            def stop(done, total):
                raise KeyboardInterrupt
            with self.assertRaises(KeyboardInterrupt):
                with vondrel.progress(stop):
                    vondrel.SaveFile(path, "new")
            self.assertEqual(os.path.getsize(path), len(text))
            self.assertEqual(vondrel.IncVar(1), 2)  # nothing left over for the next call

    def test_binary_results_come_whole(self):
        data = b"ab\0cd" + bytes(range(256))
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "binary")
            with open(path, "wb") as f:
                f.write(data)
            self.assertEqual(vondrel.LoadFile(path), data)
        self.assertEqual(vondrel.DecodeBase64(base64.b64encode(data)), data)


if __name__ == "__main__":
    unittest.main()
