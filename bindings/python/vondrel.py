"""Python binding of libvondrel (ctypes).

    import vondrel
    vondrel.IncVar(41)              # 42
    vondrel.ReverseStr("abc")       # b"cba"

Every export built into the library is a function of this module with its C signature declared.
Texts go in as bytes or str (str is encoded as UTF-8; None is the empty text) and text results come
back as bytes, copied out of the library's result area before the next call can overwrite it.
The library is the one named by the VONDREL_LIBRARY environment variable, else build/libvondrel.so.1
of this repository, else libvondrel.so.1 from the system's library path.
"""
import ctypes
import os

# Result and argument types of every export: I int32, F float, D double, T text, R text result.
SIGNATURES = {
    "About": ("I", ""),
    "IncVar": ("I", "I"),
    "GetLastErrorText": ("R", ""),
    "CountStr": ("I", "TT"),
    "CountStrings": ("I", "TT"),
    "FindStr": ("I", "TTI"),
    "FindStringReverse": ("I", "TT"),
    "InsertStr": ("R", "TTI"),
    "LsetStr": ("R", "TIT"),
    "MidStr": ("R", "TIT"),
    "RemoveStr": ("R", "TT"),
    "ReverseStr": ("R", "T"),
    "StrField": ("R", "TIT"),
    "FormatNumber": ("R", "T"),
    "IsNumeric": ("I", "T"),
    "HexToString": ("R", "T"),
    "StringToHex": ("R", "T"),
    "Bin2BinStr": ("R", "I"),
    "ArcCosine": ("F", "I"),
    "Cosine": ("F", "F"),
    "BitShiftLeft": ("I", "II"),
    "BitShiftRight": ("I", "II"),
    "ReverseBits": ("I", "I"),
    "intBitsToFloat": ("F", "T"),
    "Date2Day": ("I", "T"),
    "Date2Month": ("I", "T"),
    "Date2Year": ("I", "T"),
    "Date2Julian": ("I", "T"),
    "Julian2Date": ("R", "I"),
    "MDY2Date": ("R", "III"),
    "CheckDate": ("I", "T"),
    "DateFormat": ("R", "T"),
    "TimeFormat": ("R", "T"),
    "DateDiff": ("I", "TT"),
    "TimeZoneInfo": ("R", ""),
    "GetElapsedMilliSeconds": ("I", ""),
    "Sleep": ("I", "I"),
    "MD5": ("R", "T"),
    "SHA1Print": ("R", "T"),
    "CRC32String": ("R", "T"),
    "CRC32FileName": ("R", "T"),
    "EncodeBase64": ("R", "T"),
    "DecodeBase64": ("R", "T"),
    "BlowFishCrypt": ("R", "TT"),
    "BlowFishDeCrypt": ("R", "TT"),
    "FileExists": ("I", "T"),
    "GetFileSize": ("D", "T"),
    "GetFileAttribute": ("I", "T"),
    "GetFilesDate": ("R", "TI"),
    "GetFileExtension": ("R", "T"),
    "ExtractFileName": ("R", "T"),
    "GetAppsPath": ("R", "T"),
    "GetCurDir": ("R", ""),
    "GetTempDir": ("R", ""),
    "HomeDirectory": ("R", ""),
    "FreeSize": ("D", "T"),
    "LoadFile": ("R", "T"),
    "SaveFile": ("I", "TT"),
    "CountLines": ("I", "TT"),
    "MakeDirectory": ("I", "T"),
    "RemoveDirectory": ("I", "TT"),
    "RemoveFile": ("I", "T"),
    "Movefile": ("I", "TT"),
    "NameFile": ("I", "TT"),
    "MakePackedFile": ("I", "TI"),
    "AddPackedFile": ("I", "TTI"),
    "ClosePackedFile": ("I", "I"),
    "GetComputerName": ("R", ""),
    "GetUserName": ("R", ""),
    "GetCpuCount": ("I", ""),
    "GetMemory": ("R", "I"),
    "GetOsVersion": ("R", ""),
    "GetOSBuild": ("R", ""),
    "DefaultLanguage": ("R", ""),
    "ListPrinters": ("R", ""),
    "RunApplication": ("I", "T"),
    "GetPID": ("R", "T"),
    "KillProcess": ("I", "T"),
    "GetUSBSerial": ("R", ""),
    "GetHttpString": ("R", "T"),
    "DownloadHTTPFile": ("I", "TT"),
    "eMail": ("I", "TTTTIT"),
    "FTP": ("I", "TTTT"),
    "InputBox": ("R", "TTTI"),
    "OpenDialog": ("R", "TTT"),
    "SaveDialog": ("R", "TTT"),
    "SelectPath": ("R", "TT"),
    "ColorDialog": ("I", ""),
    "FontDialog": ("R", "TI"),
    "ClearClip": ("I", ""),
    "GetClipText": ("R", ""),
    "SendClipText": ("I", "T"),
    "ScreenShot": ("I", "T"),
    "GetDeskTopDepth": ("R", ""),}

_C_TYPES = {"I": ctypes.c_int32, "F": ctypes.c_float, "D": ctypes.c_double,
            "T": ctypes.c_char_p, "R": ctypes.c_void_p}


def _find_library():
    env = os.environ.get("VONDREL_LIBRARY")
    if env:
        return env
    here = os.path.dirname(os.path.abspath(__file__))
    built = os.path.join(here, "..", "..", "build", "libvondrel.so.1")
    if os.path.exists(built):
        return built
    return "libvondrel.so.1"


_lib = ctypes.CDLL(_find_library())


def _text(value):
    if value is None or isinstance(value, bytes):
        return value
    if isinstance(value, str):
        return value.encode("utf-8")
    raise TypeError(f"expected bytes or str, got {type(value).__name__}")


def _wrap(name, result, args):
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

    call.__name__ = name
    call.__doc__ = f"{name}: result {result}, arguments {args or 'none'}"
    return call


__all__ = []
for _name, (_result, _args) in SIGNATURES.items():
    if hasattr(_lib, _name):
        globals()[_name] = _wrap(_name, _result, _args)
        __all__.append(_name)
