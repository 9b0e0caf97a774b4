#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the built library into a temporary prefix and builds a small C program against it,
# once with pkg-config and with CMake's find_package(Vondrel) against the shared and the static
# library, then runs them; and a program with OpenSSL's MD5 beside ours against the prefixed
# library's CMake target, OpenSSL linked after it and before it.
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
cp "$(dirname "$0")/../support/md5_beside_openssl.c" "$work/proj/md5s.c"
cat >"$work/proj/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.16)
project(demo C)
find_package(Vondrel REQUIRED)
add_executable(demo demo.c)
target_link_libraries(demo Vondrel::vondrel)
add_executable(demo-static demo.c)
target_link_libraries(demo-static Vondrel::vondrel_static)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
add_executable(md5s-crypto-last md5s.c)
target_link_libraries(md5s-crypto-last Vondrel::vondrel_prefixed OpenSSL::Crypto)
add_executable(md5s-crypto-first md5s.c)
target_link_libraries(md5s-crypto-first OpenSSL::Crypto Vondrel::vondrel_prefixed)
CM
cmake -S "$work/proj" -B "$work/proj/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
ninja -C "$work/proj/build" >/dev/null
[[ $(LD_LIBRARY_PATH="$libdir" "$work/proj/build/demo") == 42 ]] || { echo "CMake build gave a wrong result"; exit 1; }
[[ $("$work/proj/build/demo-static") == 42 ]] || { echo "CMake static build gave a wrong result"; exit 1; }
for program in md5s-crypto-last md5s-crypto-first; do
  out=$(LD_LIBRARY_PATH="$libdir" "$work/proj/build/$program")
  [[ $out == "900150983cd24fb0d6963f7d28e17f72 900150983cd24fb0d6963f7d28e17f72" ]] ||
    { echo "$program: OpenSSL's MD5 and vondrel_MD5 gave $out"; exit 1; }
done
if ldd "$work/proj/build/demo-static" | grep -q libvondrel; then
  echo "the static build loads libvondrel.so"; exit 1
fi
[[ $("$work/prefix/bin/vondrel" IncVar 1) == 2 ]] || { echo "installed vondrel command failed"; exit 1; }
echo ok
