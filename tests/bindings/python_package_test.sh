#!/usr/bin/env bash
# `pip install ./bindings/python` into a fresh venv, offline (Debian's setuptools through
# --system-site-packages and --no-build-isolation), then the installed package is checked and
# used: against VONDREL_LIBRARY, against the loader's search path as an installed library is
# found, and from a source tree with its build folder.
set -euo pipefail
source_dir=$1 library=$2 python=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The parts of a source tree the package is built from, laid out as in the repository.
tree=$work/tree
mkdir -p "$tree/src/abi" "$tree/include" "$tree/bindings" "$tree/build"
cp "$source_dir/CMakeLists.txt" "$tree/"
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
ln -s "$library" "$tree/build/libvondrel.so.1"
(cd "$work" && env -u VONDREL_LIBRARY PYTHONPATH="$tree/bindings/python" \
  VONDREL_EXPECT_LIBRARY="$tree/build/libvondrel.so.1" "$python" "$check") ||
  fail "package used from the source tree with its build folder"
echo ok
