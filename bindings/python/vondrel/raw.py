# SPDX-License-Identifier: MIT
"""The functions of vondrel with the library's own results, raising nothing on failure.

    import vondrel.raw
    vondrel.raw.LoadFile("/missing")    # b"" where vondrel.LoadFile raises FileNotFoundError
    vondrel.raw.last_error()            # b"LoadFile: No such file or directory"

Arguments are checked as in vondrel (TypeError, ValueError, OverflowError); a failure shows as
the function's failure result (the empty text, 0 or -1) and last_error() and last_error_code()
tell why.
"""
from . import _RAW, last_error, last_error_code

globals().update(_RAW)
__all__ = list(_RAW) + ["last_error", "last_error_code"]
