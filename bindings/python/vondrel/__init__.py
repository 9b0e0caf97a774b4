# SPDX-License-Identifier: MIT
"""Python binding of libvondrel (ctypes).

    import vondrel
    vondrel.IncVar(41)              # 42
    vondrel.ReverseStr("abc")       # b"cba"
    help(vondrel.SaveFile)          # arguments, result and failure result

Every export built into the library is a function of this module with its C signature declared,
its argument names and its description from the library's header; arguments are positional.
Texts go in as bytes, bytearray, memoryview, str or an os.PathLike (str is encoded with
os.fsencode, so a name read from the file system with surrogate escapes round-trips; None is the
empty text) and text results come back as bytes, all of them (zero bytes included: LoadFile of a
binary file gives the whole file), copied out of the library's result area before the next call
can overwrite it. Integers must fit 32 bits. A text holding a zero byte raises
ValueError (the library would see only the part before it), an integer outside 32 bits
OverflowError, and an argument of another type TypeError naming the function and the parameter.
A call that fails raises vondrel.Error, an OSError with the library's errno and reason (so
`except FileNotFoundError` works); vondrel.raw has the same functions giving the library's own
failure results (the empty text, 0 or -1) instead, with last_error() telling why and
last_error_code() giving the errno. Python threads may call at once (ctypes lets go of the GIL
during each call): every thread has a result area of its own.

Long calls (downloads, uploads, checksums and copies of files, reading, writing and packing
files) report their bytes to a function set for a block on the calling thread:

    with vondrel.progress(lambda done, total: print(done, total)):
        vondrel.DownloadHTTPFile(url, path)

A function that returns True cancels the call, which then raises vondrel.Error with errno
ECANCELED (vondrel.raw gives its failure result); the file it was writing keeps its old content.

The library loaded is the file named by the VONDREL_LIBRARY environment variable when it is set;
else the installed libvondrel.so.1 (the dynamic loader's search path), then build/libvondrel.so.1
of the source tree when the package is used from one.
"""
import contextlib
import ctypes
import errno
import inspect
import os
import threading

try:
    from ._exports import EXPORTS, VERSION
except ImportError:  # used from the source tree without being built: read the sources now
    import importlib.util as _util

    _here = os.path.dirname(os.path.abspath(__file__))
    _spec = _util.spec_from_file_location(
        "_vondrel_generate", os.path.join(_here, "..", "generate_interface.py"))
    _generate = _util.module_from_spec(_spec)
    _spec.loader.exec_module(_generate)
    _namespace = {}
    exec(_generate.exports_module(), _namespace)
    EXPORTS, VERSION = _namespace["EXPORTS"], _namespace["VERSION"]

__version__ = VERSION
# Result and argument types of every export: I int32, F float, D double, T text, R text result.
SIGNATURES = {name: (entry[0], entry[1]) for name, entry in EXPORTS.items()}

_C_TYPES = {"I": ctypes.c_int32, "F": ctypes.c_float, "D": ctypes.c_double,
            "T": ctypes.c_char_p, "R": ctypes.c_void_p}
_TYPE_NAMES = {"I": "int", "F": "float", "D": "float",
               "T": "str, bytes, bytearray, memoryview, os.PathLike or None"}


def _source_tree_library():
    """build/libvondrel.so.1 of the source tree this package sits in, or None when installed."""
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.normpath(os.path.join(here, "..", "..", ".."))
    if not os.path.isfile(os.path.join(root, "src", "abi", "export_list.inc")):
        return None
    return os.path.join(root, "build", "libvondrel.so.1")


def _load():
    env = os.environ.get("VONDREL_LIBRARY")
    if env:
        candidates = [env]
    else:
        candidates = ["libvondrel.so.1"]
        tree = _source_tree_library()
        if tree:
            candidates.append(tree)
    tried = []
    for candidate in candidates:
        try:
            lib = ctypes.CDLL(candidate)
        except OSError as e:
            tried.append(str(e))
            continue
        if not hasattr(lib, "vondrel_version"):
            raise ImportError(f"vondrel: {candidate} is not libvondrel: it has no vondrel_version "
                              "(VONDREL_LIBRARY must name libvondrel.so.1)")
        return candidate, lib
    hint = "" if env else " (set VONDREL_LIBRARY to its path)"
    raise OSError(f"vondrel: cannot load the library{hint}: " + "; ".join(tried))


library_path, _lib = _load()
_lib.vondrel_result_length.restype = ctypes.c_size_t
_lib.vondrel_result_length.argtypes = []
_lib.vondrel_last_error_code.restype = ctypes.c_int
_lib.vondrel_last_error_code.argtypes = []
_INT32 = range(-2**31, 2**31)


def _argument_error(name, parameter, kind, value):
    return TypeError(f"{name}() argument '{parameter}' must be {_TYPE_NAMES[kind]}, "
                     f"not {type(value).__name__}")


def _convert(name, parameter, kind, value):
    """The value as ctypes takes it for an argument of kind I, F, D or T, or an exception."""
    if kind == "T":
        if value is None:
            return None
        if isinstance(value, (str, os.PathLike)):
            try:
                value = os.fsencode(value)
            except TypeError:  # a PathLike whose path is neither str nor bytes
                raise _argument_error(name, parameter, kind, value) from None
        elif isinstance(value, (bytearray, memoryview)):
            value = bytes(value)
        elif not isinstance(value, bytes):
            raise _argument_error(name, parameter, kind, value)
        if b"\0" in value:
            raise ValueError(f"{name}() argument '{parameter}' holds a zero byte, which would end "
                             "the text there")
        return value
    if kind == "I":
        if isinstance(value, bool) or not isinstance(value, int):
            raise _argument_error(name, parameter, kind, value)
        if value not in _INT32:
            raise OverflowError(f"{name}() argument '{parameter}' is {value}, outside the 32-bit "
                                "range -2147483648 to 2147483647")
        return value
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise _argument_error(name, parameter, kind, value)
    return value


class Error(OSError):
    """A call of the library that gave its failure result and left a reason.

    An OSError whose errno is the library's code for the failure (vondrel_last_error_code) and
    whose strerror is its reason (GetLastErrorText, decoded as file names are), so the built-in
    subclasses catch it as they catch the system's errors: a missing file raises an Error that is
    also a FileNotFoundError, a refused connection one that is also a ConnectionRefusedError.
    export names the function that failed and result holds the failure result it gave, which
    vondrel.raw hands back instead of raising.
    """

    export = ""
    result = None


_ERROR_CLASSES = {}


def _error_class(code):
    """Error for the code, joined with the built-in subclass of OSError that the code selects."""
    cls = _ERROR_CLASSES.get(code)
    if cls is None:
        builtin = type(OSError(code, ""))
        cls = Error if builtin is OSError else type(
            builtin.__name__, (Error, builtin), {"__module__": __name__, "__doc__": Error.__doc__})
        _ERROR_CLASSES[code] = cls
    return cls


# RemoveDirectory names the first entry it could not remove even when it reports the folder gone:
# only its failure result, 0, is a failure.
_FAILURE_RESULT_ONLY = {"RemoveDirectory": 0}
_RAW = {}


def _wrap(name, result, args, arg_names, doc):
    fn = getattr(_lib, name)
    fn.restype = _C_TYPES[result]
    fn.argtypes = [_C_TYPES[a] for a in args]
    kinds = tuple(zip(arg_names, args))

    def plain(*values):
        if len(values) != len(args):
            raise TypeError(f"{name}() takes {len(args)} positional argument"
                            f"{'' if len(args) == 1 else 's'} but {len(values)} were given")
        r = fn(*[_convert(name, n, k, v) for (n, k), v in zip(kinds, values)])
        if getattr(_progress, "cancel", None) is not None:
            _raise_cancel()
        if result == "R":
            # The reason lives apart from the result area, which vondrel_result_length measures.
            if name == "GetLastErrorText":
                return ctypes.string_at(r)
            return ctypes.string_at(r, _lib.vondrel_result_length()) if r else b""
        return r

    def raising(*values):
        r = plain(*values)
        # Only a failure leaves a code; GetLastErrorText reads the last one without clearing it.
        code = _lib.vondrel_last_error_code() if name != "GetLastErrorText" else 0
        if code and (name not in _FAILURE_RESULT_ONLY or r == _FAILURE_RESULT_ONLY[name]):
            reason = os.fsdecode(ctypes.string_at(_lib.GetLastErrorText()))
            error = _error_class(code)(code, reason)
            error.export, error.result = name, r
            raise error
        return r

    description = doc or f"{name}: result {result}, arguments {args or 'none'}"
    signature = inspect.Signature(
        [inspect.Parameter(n, inspect.Parameter.POSITIONAL_ONLY) for n in arg_names])
    for call, text in ((plain, description),
                       (raising, description + "\n\nRaises:\n    vondrel.Error (an OSError) when "
                        "the call fails; vondrel.raw." + name + " gives the failure result instead.")):
        call.__name__ = call.__qualname__ = name
        call.__module__ = __name__ if call is raising else __name__ + ".raw"
        call.__doc__ = text
        call.__signature__ = signature
    _RAW[name] = plain
    return raising


__all__ = []
for _name, (_result, _args, _arg_names, _doc) in EXPORTS.items():
    if hasattr(_lib, _name):
        globals()[_name] = _wrap(_name, _result, _args, _arg_names, _doc)
        __all__.append(_name)


def last_error() -> bytes:
    """Why the calling thread's last call of the library failed: GetLastErrorText().

    Returns:
        the text "<Export>: <reason>" as bytes, such as b"SaveFile: Permission denied"; b"" after
        a call that worked.
    """
    return GetLastErrorText()  # noqa: F821 (defined by the loop above)




def last_error_code() -> int:
    """The errno value of the calling thread's last failed call: vondrel_last_error_code().

    Returns:
        the code, such as errno.ENOENT for a missing file; 0 after a call that worked.
    """
    return _lib.vondrel_last_error_code()


# The progress of the calling thread's calls: the C functions set by the `with` blocks under way
# (kept here while the library may call them), and how the last report asked to cancel.
_progress = threading.local()
_PROGRESS_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_int64, ctypes.c_int64)
_lib.vondrel_set_progress.argtypes = [_PROGRESS_FN, ctypes.c_void_p]
_lib.vondrel_set_progress.restype = None


def _raise_cancel():
    """What the progress function raised ends the call (KeyboardInterrupt from Ctrl-C, say); a
    true return leaves the cancelled call's failure result and its ECANCELED, which the raising
    functions turn into an Error."""
    cancel, _progress.cancel = _progress.cancel, None
    if isinstance(cancel, BaseException):
        raise cancel


@contextlib.contextmanager
def progress(fn):
    """Reports the long calls of the block on this thread to fn(done, total), the bytes done and
    their total (-1 while not known): once at the start with done 0, at most about ten times a
    second while bytes move, and once at the end with done == total.

    A true return cancels the call: it raises Error with errno ECANCELED, and the file it was
    writing keeps its old content. An exception fn raises cancels the call too and is raised by
    it, so Ctrl-C during a long call stops it cleanly. Blocks nest: the inner function holds
    until its block ends.
    """
    def report(context, done, total):
        try:
            if not fn(done, total):
                return 0
            _progress.cancel = True
        except BaseException as e:  # noqa: B902 (KeyboardInterrupt too: it must end the call)
            _progress.cancel = e
        return 1

    stack = _progress.__dict__.setdefault("stack", [])
    stack.append(_PROGRESS_FN(report))
    _lib.vondrel_set_progress(stack[-1], None)
    try:
        yield
    finally:
        stack.pop()
        _lib.vondrel_set_progress(stack[-1] if stack else _PROGRESS_FN(), None)  # or NULL


__all__ += ["last_error", "last_error_code", "Error", "raw", "progress"]

from . import raw  # noqa: E402 (the plain functions, made above)
