# SPDX-License-Identifier: MIT
"""Writes the Python interface of libvondrel from the repository's own sources.

    python3 generate_interface.py <output folder>

makes <output folder>/_exports.py (every export's result and argument types, argument names and
docstring), <output folder>/__init__.pyi and raw.pyi (the typed interfaces), all from the export list
(src/abi/export_list.inc) and the reference comments of the public header (include/vondrel.h).
setup.py runs it when the package is built; the package runs it in memory when it is used from
the source tree without being built.
"""
import os
import re
import sys
import textwrap

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))

# I int32, F float, D double, T text argument, R text result.
_PY_TYPES = {"I": "int", "F": "float", "D": "float", "T": "_Text", "R": "bytes"}


def version(root=ROOT):
    with open(os.path.join(root, "CMakeLists.txt")) as f:
        m = re.search(r"project\(Vondrel VERSION ([0-9.]+)", f.read())
    return m.group(1)


def export_list(root=ROOT):
    """{name: (result, arguments)} in the order of the export list."""
    table = {}
    with open(os.path.join(root, "src", "abi", "export_list.inc")) as f:
        for line in f:
            m = re.match(r"VONDREL_EXPORT\(\w+,\s*(\w+),\s*(\w),\s*\(([^)]*)\)\)", line)
            if m:
                args = "".join(a.strip() for a in m.group(3).split(",") if a.strip())
                table[m.group(1)] = (m.group(2), args)
    return table


def _plain(text):
    """Doxygen escapes and code marks to plain text."""
    out, code, i = [], False, 0
    while i < len(text):
        c = text[i]
        if c == "`":
            code = not code
        elif c == "\\" and not code and i + 1 < len(text):
            i += 1
            out.append(text[i])
        else:
            out.append(c)
        i += 1
    return "".join(out)


def header_docs(root=ROOT):
    """{name: (argument names, docstring)} from the header's /** ... */ comments."""
    with open(os.path.join(root, "include", "vondrel.h")) as f:
        header = f.read()
    docs = {}
    declaration_after = r"/\*\*((?:(?!\*/).)*)\*/\s*((?:(?!/\*)[^;{}#])*?\(([^)]*)\))\s*;"
    for m in re.finditer(declaration_after, header, re.S):
        comment, declaration, params = m.group(1), m.group(2), m.group(3)
        if "@brief" not in comment or "@defgroup" in comment or "@file" in comment:
            continue
        name = re.search(r"(\w+)\s*\([^()]*\)$", declaration.strip()).group(1)
        arg_names = [re.search(r"(\w+)\s*$", p.strip()).group(1)
                     for p in params.split(",") if p.strip() not in ("", "void")]
        lines = [re.sub(r"^\s*\*\s?", "", l).strip() for l in comment.strip().splitlines()]
        # Paragraphs, each tagged with the command that begins it ("text" for none).
        pieces, part, current = [], "text", []
        for line in lines + [""]:
            start = re.match(r"@(brief|param|return)\s+(.*)", line)
            if (not line or start) and current:
                pieces.append((part, _plain(" ".join(current))))
                current, part = [], "text"
            if start:
                part = start.group(1)
                current.append(start.group(2))
            elif line:
                current.append(line)
        brief = next((t for p, t in pieces if p == "brief"), "")
        paragraphs = [t for p, t in pieces if p == "text"]
        params_doc = [t.split(" ", 1) for p, t in pieces if p == "param"]
        result = next((t for p, t in pieces if p == "return"), "")
        doc = [brief, ""] + [textwrap.fill(p, 76) + "\n" for p in paragraphs]
        if params_doc:
            doc.append("Args:")
            doc += [textwrap.fill("%s: %s" % (n[0], n[1] if len(n) > 1 else ""), 76,
                                  initial_indent="    ", subsequent_indent="        ")
                    for n in params_doc]
            doc.append("")
        if result:
            doc += ["Returns:", textwrap.fill(result, 76, initial_indent="    ",
                                              subsequent_indent="    ")]
        docs[name] = (arg_names, "\n".join(doc).strip())
    return docs


def interface(root=ROOT):
    """{name: (result, arguments, argument names, docstring)} of every export."""
    docs = header_docs(root)
    table = {}
    for name, (result, args) in export_list(root).items():
        names, doc = docs.get(name, ([], ""))
        if len(names) != len(args):
            names = ["arg%d" % i for i in range(len(args))]
        table[name] = (result, args, tuple(names), doc)
    return table


def exports_module(root=ROOT):
    lines = ['"""Generated from src/abi/export_list.inc and include/vondrel.h; do not edit."""',
             "VERSION = %r" % version(root),
             "# name: (result, arguments, argument names, docstring); I int32, F float,",
             "# D double, T text argument, R text result.",
             "EXPORTS = {"]
    for name, entry in interface(root).items():
        lines.append("    %r: %r," % (name, entry))
    lines.append("}")
    return "\n".join(lines) + "\n"


def _stub_functions(root, raises):
    out = []
    for name, (result, args, names, doc) in interface(root).items():
        params = ", ".join("%s: %s" % (n, _PY_TYPES[a]) for n, a in zip(names, args))
        out.append("def %s(%s) -> %s:" % (name, params + ", /" if params else "",
                                          _PY_TYPES[result]))
        if raises:
            doc += ("\n\nRaises:\n    vondrel.Error (an OSError) when the call fails; "
                    "vondrel.raw." + name + " gives the failure result instead.")
        out.append('    """%s"""' % doc.replace("\\", "\\\\").replace('"""', '\\"\\"\\"').replace("\n", "\n    "))
        out.append("    ...")
        out.append("")
    return out


_TEXT_TYPE = ("_Text = Union[str, bytes, bytearray, memoryview, os.PathLike[str], "
              "os.PathLike[bytes], None]")


def stub_module(root=ROOT):
    out = ['"""Typed interface of libvondrel; generated from the export list and vondrel.h."""',
           "import os",
           "from contextlib import AbstractContextManager",
           "from typing import Any, Callable, Dict, List, Optional, Tuple, Union",
           "",
           "from . import raw as raw",
           "",
           _TEXT_TYPE,
           "",
           "VERSION: str",
           "__version__: str",
           "EXPORTS: Dict[str, Tuple[str, str, Tuple[str, ...], str]]",
           "SIGNATURES: Dict[str, Tuple[str, str]]",
           "__all__: List[str] = %r" % (list(interface(root)) +
                                        ["last_error", "last_error_code", "Error", "raw",
                                         "progress"]),
           "library_path: str",
           "",
           "class Error(OSError):",
           "    export: str",
           "    result: Any",
           "",
           "def last_error() -> bytes: ...",
           "def last_error_code() -> int: ...",
           "",
           "def progress(fn: Callable[[int, int], Optional[bool]]) -> AbstractContextManager[None]:"
           " ...",
           ""]
    return "\n".join(out + _stub_functions(root, True))


def raw_stub_module(root=ROOT):
    out = ['"""Typed interface of vondrel.raw; generated from the export list and vondrel.h."""',
           "import os",
           "from typing import List, Union",
           "",
           _TEXT_TYPE,
           "",
           "__all__: List[str] = %r" % (list(interface(root)) + ["last_error", "last_error_code"]),
           "",
           "def last_error() -> bytes: ...",
           "def last_error_code() -> int: ...",
           ""]
    return "\n".join(out + _stub_functions(root, False))


def write(folder, root=ROOT):
    os.makedirs(folder, exist_ok=True)
    for file_name, text in (("_exports.py", exports_module(root)), ("__init__.pyi", stub_module(root)),
                            ("raw.pyi", raw_stub_module(root))):
        with open(os.path.join(folder, file_name), "w") as f:
            f.write(text)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: generate_interface.py <output folder>")
    write(sys.argv[1])
