#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the built library into a temporary prefix and builds a small C program against it,
# once with pkg-config and with CMake's find_package(Vondrel) against the shared and the static
# library, then runs them.
set -euo pipefail
build=$1 cc=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
libdir=$(find "$work/prefix" -name libvondrel.so.1 -printf '%h\n' | head -n 1)
[[ -L $libdir/libvondrel.so && -L $libdir/libvondrel.so.1 ]] || { echo "SONAME links missing"; exit 1; }

cat >"$work/demo.c" <<'C'
#include <stdio.h>
#include <vondrel.h>
int main(void) {
  printf("%d\n", IncVar(41));
  return 0;
}
C
PKG_CONFIG_PATH="$libdir/pkgconfig" "$cc" "$work/demo.c" -o "$work/demo-pc" \
  $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs vondrel)
[[ $(LD_LIBRARY_PATH="$libdir" "$work/demo-pc") == 42 ]] || { echo "pkg-config build gave a wrong result"; exit 1; }

mkdir "$work/proj"
cp "$work/demo.c" "$work/proj/"
cat >"$work/proj/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.16)
project(demo C)
find_package(Vondrel REQUIRED)
add_executable(demo demo.c)
target_link_libraries(demo Vondrel::vondrel)
add_executable(demo-static demo.c)
target_link_libraries(demo-static Vondrel::vondrel_static)
CM
cmake -S "$work/proj" -B "$work/proj/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
ninja -C "$work/proj/build" >/dev/null
[[ $(LD_LIBRARY_PATH="$libdir" "$work/proj/build/demo") == 42 ]] || { echo "CMake build gave a wrong result"; exit 1; }
[[ $("$work/proj/build/demo-static") == 42 ]] || { echo "CMake static build gave a wrong result"; exit 1; }
if ldd "$work/proj/build/demo-static" | grep -q libvondrel; then
  echo "the static build loads libvondrel.so"; exit 1
fi
[[ $("$work/prefix/bin/vondrel" IncVar 1) == 2 ]] || { echo "installed vondrel command failed"; exit 1; }
echo ok
