"""Python binding of libvondrel (ctypes).

    import vondrel
    vondrel.IncVar(41)              # 42
    vondrel.ReverseStr("abc")       # b"cba"
    help(vondrel.SaveFile)          # arguments, result and failure result

Every export built into the library is a function of this module with its C signature declared,
its argument names and its description from the library's header. Texts go in as bytes or str
(str is encoded as UTF-8; None is the empty text) and text results come back as bytes, copied out
of the library's result area before the next call can overwrite it. Python threads may call at
once (ctypes lets go of the GIL during each call): every thread has a result area of its own.

The library loaded is the first of: the file named by the VONDREL_LIBRARY environment variable;
the installed libvondrel.so.1 (the dynamic loader's search path); build/libvondrel.so.1 of the
source tree this package sits in.
"""
import ctypes
import inspect
import os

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
_PY_TYPES = {"I": int, "F": float, "D": float, "T": (bytes, str, type(None)), "R": bytes}


def _source_tree_library():
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.normpath(os.path.join(here, "..", "..", "..", "build", "libvondrel.so.1"))


def _load():
    tried = []
    env = os.environ.get("VONDREL_LIBRARY")
    candidates = [env] if env else ["libvondrel.so.1", _source_tree_library()]
    for candidate in candidates:
        try:
            return candidate, ctypes.CDLL(candidate)
        except OSError as e:
            tried.append(str(e))
        if env:
            break
    raise OSError("vondrel: cannot load the library (set VONDREL_LIBRARY to its path): "
                  + "; ".join(tried))


library_path, _lib = _load()


def _text(value):
    if value is None or isinstance(value, bytes):
        return value
    if isinstance(value, str):
        return value.encode("utf-8")
    raise TypeError(f"expected bytes or str, got {type(value).__name__}")


def _wrap(name, result, args, arg_names, doc):
    fn = getattr(_lib, name)
    fn.restype = _C_TYPES[result]
    fn.argtypes = [_C_TYPES[a] for a in args]

    def call(*values):
        if len(values) != len(args):
            raise TypeError(f"{name} takes {len(args)} arguments ({len(values)} given)")
        converted = [_text(v) if a == "T" else v for a, v in zip(args, values)]
        r = fn(*converted)
        if result == "R":
            return ctypes.string_at(r) if r else b""
        return r

    call.__name__ = call.__qualname__ = name
    call.__doc__ = doc or f"{name}: result {result}, arguments {args or 'none'}"
    call.__signature__ = inspect.Signature(
        [inspect.Parameter(n, inspect.Parameter.POSITIONAL_ONLY) for n in arg_names])
    return call


__all__ = []
for _name, (_result, _args, _arg_names, _doc) in EXPORTS.items():
    if hasattr(_lib, _name):
        globals()[_name] = _wrap(_name, _result, _args, _arg_names, _doc)
        __all__.append(_name)
