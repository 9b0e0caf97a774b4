#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `pip install ./bindings/python` into a fresh venv, offline (Debian's setuptools through
# --system-site-packages and --no-build-isolation), then the installed package is checked and
# used: against VONDREL_LIBRARY, against the loader's search path as an installed library is
# found, and from a source tree with its build folder. Its typed interface must match what it
# does at run time (mypy's stubtest), a library that is not ours or none at all must fail the
# import plainly, and a source distribution and a wheel must build.
set -euo pipefail
source_dir=$1 library=$2 python=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The parts of a source tree the package is built from, laid out as in the repository.
tree=$work/tree
mkdir -p "$tree/src/abi" "$tree/include" "$tree/bindings" "$tree/build"
cp "$source_dir/CMakeLists.txt" "$source_dir/LICENSE" "$tree/"
cp "$source_dir/src/abi/export_list.inc" "$tree/src/abi/"
cp "$source_dir/include/vondrel.h" "$tree/include/"
cp -r "$source_dir/bindings/python" "$tree/bindings/"
rm -rf "$tree/bindings/python/build" "$tree/bindings/python/"*.egg-info

"$python" -m venv --system-site-packages "$work/env"
(cd "$tree" && "$work/env/bin/pip" install -q --no-build-isolation --no-index --no-cache-dir \
  ./bindings/python) >"$work/pip.log" 2>&1 || { cat "$work/pip.log"; fail "pip install"; }

check=$source_dir/tests/bindings/python_package_check.py
export VONDREL_EXPORT_LIST=$source_dir/src/abi/export_list.inc
(cd "$work" && VONDREL_LIBRARY=$library VONDREL_EXPECT_LIBRARY=$library \
  "$work/env/bin/python" "$check") || fail "installed package with VONDREL_LIBRARY"
(cd "$work" && env -u VONDREL_LIBRARY LD_LIBRARY_PATH="$(dirname "$library")" \
  VONDREL_EXPECT_LIBRARY=libvondrel.so.1 "$work/env/bin/python" "$check") ||
  fail "installed package finding libvondrel.so.1 on the loader's path"
(cd "$work" && VONDREL_LIBRARY=$library "$work/env/bin/python" -m mypy.stubtest vondrel) \
  >"$work/stubtest.log" 2>&1 || { cat "$work/stubtest.log"; fail "stubtest"; }

import_error() {  # the last line an import of the package prints, given its environment
  (cd "$work" && env -u VONDREL_LIBRARY LD_LIBRARY_PATH=/nonexistent "$@" "$work/env/bin/python" \
    -c 'import vondrel' 2>&1 | tail -n 1) || true
}
zlib=$(/sbin/ldconfig -p | awk '$1 == "libz.so.1" && !found {print $NF; found = 1}')
[[ $(import_error VONDREL_LIBRARY="$zlib") == \
  "ImportError: vondrel: $zlib is not libvondrel: it has no vondrel_version (VONDREL_LIBRARY must name libvondrel.so.1)" ]] ||
  fail "a library without our exports: $(import_error VONDREL_LIBRARY="$zlib")"
# Installed, the package looks for the installed library only: the message names what it tried.
[[ $(import_error) == "OSError: vondrel: cannot load the library (set VONDREL_LIBRARY to its path): libvondrel.so.1: cannot open shared object file: No such file or directory" ]] ||
  fail "no library: $(import_error)"

# A wheel, and a source distribution that builds a wheel away from the source tree.
(cd "$tree/bindings/python" && "$work/env/bin/pip" wheel -q --no-build-isolation --no-index \
  --no-deps -w "$work/wheels" . && "$work/env/bin/python" -c \
  "from setuptools import build_meta; build_meta.build_sdist('$work/sdist')" &&
  cd "$work" && "$work/env/bin/pip" wheel -q --no-build-isolation --no-index --no-deps \
  -w "$work/from-sdist" "$work"/sdist/vondrel-*.tar.gz) >"$work/dist.log" 2>&1 ||
  { cat "$work/dist.log"; fail "wheel and sdist"; }
# Each carries the licence and names its home page, authors and the Python versions it runs on.
for wheel in "$work"/wheels/vondrel-*.whl "$work"/from-sdist/vondrel-*.whl; do
  listing=$("$work/env/bin/python" -m zipfile -l "$wheel")
  for f in vondrel/__init__.py vondrel/__init__.pyi vondrel/raw.py vondrel/raw.pyi \
    vondrel/_exports.py vondrel/py.typed 'vondrel-[0-9.]*\.dist-info/LICENSE'; do
    grep -q "^ *$f " <<<"$listing" || fail "$wheel lacks $f"
  done
  metadata=$(unzip -p "$wheel" 'vondrel-*.dist-info/METADATA')
  for field in 'Home-page: https://vondrel.dev' 'Author: Vondrel developers' \
    'Author-email: dev@vondrel.dev' \
    'Classifier: License :: OSI Approved :: MIT License' \
    'Classifier: Programming Language :: Python :: 3.11' 'License: MIT'; do
    grep -qxF "$field" <<<"$metadata" || fail "$wheel's metadata lacks $field"
  done
  cmp -s <(unzip -p "$wheel" 'vondrel-*.dist-info/LICENSE') "$source_dir/LICENSE" ||
    fail "$wheel's LICENSE is not the repository's"
done
sdist_files=$(tar -tzf "$work"/sdist/vondrel-*.tar.gz)
grep -qx 'vondrel-[0-9.]*/LICENSE' <<<"$sdist_files" || fail "the sdist lacks LICENSE: $sdist_files"
"$work/env/bin/python" -m venv --system-site-packages "$work/env2"
"$work/env2/bin/pip" install -q --no-index "$work"/from-sdist/vondrel-*.whl >"$work/pip2.log" 2>&1 ||
  { cat "$work/pip2.log"; fail "installing the wheel built from the sdist"; }
(cd "$work" && VONDREL_LIBRARY=$library VONDREL_EXPECT_LIBRARY=$library \
  "$work/env2/bin/python" "$check") || fail "package installed from the sdist's wheel"

ln -s "$library" "$tree/build/libvondrel.so.1"
(cd "$work" && env -u VONDREL_LIBRARY PYTHONPATH="$tree/bindings/python" \
  VONDREL_EXPECT_LIBRARY="$tree/build/libvondrel.so.1" "$python" "$check") ||
  fail "package used from the source tree with its build folder"
echo ok
