#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages from the build tree, checks what each holds and needs and what policy
# asks of them (Multi-Arch, the symbols file, maintainer scripts, hardening, stripped sections),
# installs them into a scratch root with dpkg, builds the C example against the installed
# vondrel.pc (shared and static) and runs it, reads the per-export reference pages, runs the
# installed command (which must find the desktop modules in their private folder) on a private X
# server, and has lintian check the packages.
set -euo pipefail
source_dir=$1 build=$2 cc=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/debs" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
upstream=$(sed -n 's/^project(Vondrel VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
version=$upstream-1
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
deb() { echo "$work/debs/$1_${version}_$arch.deb"; }
for p in libvondrel1 libvondrel1-desktop libvondrel-dev vondrel-tools; do
  [[ -f $(deb $p) ]] || fail "no package $p"
done

# What each package holds.
holds() {  # holds <package> <path>...
  local p=$1 listing; shift
  listing=$(dpkg-deb -c "$(deb "$p")" | awk '{print $6}' | sed 's|^\./|/|')
  for f in "$@"; do grep -qx "$f" <<<"$listing" || fail "$p lacks $f"; done
}
lib=/usr/lib/$multiarch
holds libvondrel1 $lib/libvondrel.so.$upstream $lib/libvondrel-prefixed.so.$upstream \
  /usr/share/doc/libvondrel1/copyright
holds libvondrel1-desktop $lib/vondrel/libvondrel-gtk.so $lib/vondrel/libvondrel-x11.so \
  $lib/vondrel/vondrel-clipboard-owner $lib/vondrel/libvondrel-wayland.so \
  $lib/vondrel/vondrel-wayland-clipboard-owner
holds libvondrel-dev /usr/include/vondrel.h $lib/libvondrel.so $lib/pkgconfig/vondrel.pc \
  $lib/libvondrel-prefixed.so $lib/pkgconfig/vondrel-prefixed.pc \
  $lib/cmake/Vondrel/VondrelConfig.cmake /usr/share/man/man3/SaveFile.3.gz \
  /usr/share/man/man3/vondrel-files.3.gz
holds vondrel-tools /usr/bin/vondrel /usr/share/man/man1/vondrel.1.gz \
  /usr/share/bash-completion/completions/vondrel
holds libvondrel-dev $lib/libvondrel.a /usr/share/man/man3/vondrel.3.gz \
  /usr/share/man/man3/vondrel_SaveFile.3.gz
for p in libvondrel1 libvondrel1-desktop libvondrel-dev vondrel-tools; do
  holds $p /usr/share/doc/$p/copyright /usr/share/doc/$p/changelog.gz /usr/share/doc/$p/changelog.Debian.gz
done
runtime_files=$(dpkg-deb -c "$(deb libvondrel1)")
grep -qE 'libvondrel(-prefixed)?\.so$' <<<"$runtime_files" && fail "libvondrel1 holds a .so link"
dpkg-deb -c "$(deb libvondrel1)" | grep -q '/vondrel/' && fail "libvondrel1 holds a desktop module"

# What each needs: the package of every library its binaries link (read from their NEEDED
# entries), so GTK and X11 only for the desktop part.
depends() { dpkg-deb -f "$(deb "$1")" Depends; }
has_dep() { depends "$1" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qxF "$2"; }
needed_packages() {  # the Debian packages of the shared libraries the files link
  local f lib path
  for f in "$@"; do
    for lib in $(readelf -d "$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
      path=$(/sbin/ldconfig -p | awk -v l="$lib" '$1 == l && /x86-64|64bit|AArch64/ {print $NF; exit}')
      [[ -n $path ]] || path=$(/sbin/ldconfig -p | awk -v l="$lib" '$1 == l {print $NF; exit}')
      { dpkg -S "$path" || dpkg -S "$(readlink -f "$path")" || true; } 2>/dev/null | head -n 1 | cut -d: -f1
    done
  done | sort -u
}
core_needs=$(needed_packages "$build/libvondrel.so.1")
desktop_needs=$(needed_packages "$build"/libvondrel-gtk.so "$build"/libvondrel-x11.so "$build"/vondrel-clipboard-owner \
  "$build"/libvondrel-wayland.so "$build"/vondrel-wayland-clipboard-owner)
[[ -n $core_needs && -n $desktop_needs ]] || fail "could not read what the binaries link"
for p in $core_needs; do
  has_dep libvondrel1 "$p" || fail "libvondrel1 does not depend on $p"
done
for p in $desktop_needs; do
  has_dep libvondrel1-desktop "$p" || fail "libvondrel1-desktop does not depend on $p"
done
for p in $(comm -13 <(echo "$core_needs") <(echo "$desktop_needs")); do
  has_dep libvondrel1 "$p" && fail "libvondrel1 depends on $p, which only the desktop part needs"
done
grep -q libgtk-3-0 <<<"$desktop_needs" || fail "the desktop modules do not link GTK"
grep -qF "libvondrel1 (= $version)" <<<"$(depends libvondrel1-desktop)" || fail "libvondrel1-desktop Depends"
grep -qF "libvondrel1 (= $version)" <<<"$(depends libvondrel-dev)" || fail "libvondrel-dev Depends"
dpkg-deb --ctrl-tarfile "$(deb libvondrel1)" | tar -xO ./shlibs | grep -q '^libvondrel 1 libvondrel1' ||
  fail "libvondrel1 has no shlibs entry"
# Policy: the library and its development files install for several architectures at once; the
# ldconfig trigger alone runs ldconfig; the symbols file names exactly each library's dynamic
# symbols, each with its version node, and the prefixed library's are the main one's prefixed
# names.
for p in libvondrel1 libvondrel1-desktop libvondrel-dev; do
  [[ $(dpkg-deb -f "$(deb $p)" Multi-Arch) == same ]] || fail "$p is not Multi-Arch: same"
done
[[ $(dpkg-deb -f "$(deb vondrel-tools)" Multi-Arch) == foreign ]] || fail "vondrel-tools Multi-Arch"
control=$work/control
dpkg-deb -e "$(deb libvondrel1)" "$control"
[[ ! -e $control/postinst && ! -e $control/postrm ]] || fail "libvondrel1 has maintainer scripts"
grep -qx 'activate-noawait ldconfig' "$control/triggers" || fail "libvondrel1 has no ldconfig trigger"
[[ $(head -n 1 "$control/symbols") == "libvondrel.so.1 libvondrel1 #MINVER#" ]] || fail "symbols header"
symbols_of() {  # the symbols file's entries for one SONAME
  awk -v l="$1" '/^[^ *]/ {on = ($1 == l); next} on && NF == 2 {print $1}' "$control/symbols" | sort
}
dynamic_of() {
  nm -D --defined-only "$1" | awk '$2 == "A" {print $3 "@" $3; next} {sub("@@", "@", $3); print $3}' | sort
}
for so in libvondrel.so.1 libvondrel-prefixed.so.1; do
  listed=$(symbols_of $so)
  dynamic=$(dynamic_of "$build/$so")
  [[ -n $listed && $listed == "$dynamic" ]] ||
    fail "the symbols file differs from $so: $(diff <(echo "$listed") <(echo "$dynamic") | head)"
done
[[ $(symbols_of libvondrel.so.1 | wc -l) -eq 194 ]] || fail "libvondrel.so.1 has not 194 symbols"
# Each symbol gives the version that brought it, so that a program using a function of 1.1
# depends on libvondrel1 (>= 1.1.0); the prefixed library came in 1.1.0 as a whole.
since() {  # since <SONAME> <symbol@node>: the version the symbols file gives
  awk -v l="$1" -v s="$2" '/^[^ *]/ {on = ($1 == l); next} on && $1 == s {print $2}' "$control/symbols"
}
[[ $(since libvondrel.so.1 MD5@VONDREL_1.0) == 1.0.0 &&
   $(since libvondrel.so.1 vondrel_result_length@VONDREL_1.1) == 1.1.0 &&
   $(since libvondrel-prefixed.so.1 vondrel_MD5@VONDREL_1.0) == 1.1.0 ]] ||
  fail "the symbols file's versions: $(grep -E ' (MD5|vondrel_MD5|vondrel_result_length)@' "$control/symbols")"
[[ $(symbols_of libvondrel-prefixed.so.1) == "$(symbols_of libvondrel.so.1 | grep -E '^(vondrel_|VONDREL_)')" ]] ||
  fail "libvondrel-prefixed.so.1 does not export exactly the prefixed names"

# Hardened and stripped as Debian builds packages. Control-flow protection needs every object of
# the link built for it, which Debian's own are not; and the modules call only string functions
# whose bounds the compiler proves, so no call needs a checked variant.
unpacked=$work/unpacked
for p in libvondrel1 libvondrel1-desktop libvondrel-dev vondrel-tools; do dpkg-deb -x "$(deb $p)" "$unpacked"; done
hardening-check --nocfprotection "$unpacked$lib/libvondrel.so.$upstream" "$unpacked$lib/libvondrel-prefixed.so.$upstream" \
  "$unpacked/usr/bin/vondrel" \
  >"$work/hardening.log" || { cat "$work/hardening.log"; fail "hardening of the library and the command"; }
hardening-check --nocfprotection --nofortify "$unpacked$lib"/vondrel/* >"$work/hardening.log" ||
  { cat "$work/hardening.log"; fail "hardening of the desktop modules"; }
for f in "$unpacked$lib"/libvondrel*.so."$upstream" "$unpacked$lib/libvondrel.a" "$unpacked$lib"/vondrel/* \
  "$unpacked/usr/bin/vondrel"; do
  readelf -SW "$f" | grep -qE ' \.(comment|debug_info) ' && fail "$f keeps a .comment or debugging section"
done

# Every package the Depends name is known to this system's package lists.
for name in $(for p in libvondrel1 libvondrel1-desktop vondrel-tools; do depends $p; done |
  tr ',' '\n' | sed 's/(.*//; s/|.*//; s/ //g' | sort -u | grep -v '^libvondrel1$'); do
  apt-cache show "$name" >/dev/null 2>&1 || dpkg-query -W "$name" >/dev/null 2>&1 || fail "unknown dependency $name"
done

# Installed into a scratch root by dpkg itself (their dependencies are this system's, not the
# root's: the root holds only our packages). An ordinary user may install into a root of their
# own; dpkg looks for ldconfig and start-stop-daemon on the PATH first, which a user's PATH leaves
# out.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
PATH=$PATH:/usr/sbin:/sbin dpkg --root="$root" --force-not-root --force-depends --force-script-chrootless \
  -i "$work"/debs/*.deb >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg -i"; }
[[ $(dpkg --root="$root" -l | grep -c '^ii  \(libvondrel\|vondrel-tools\)') -eq 4 ]] || fail "not all four installed"

# The pkg-config file is written for /usr, so pkg-config leaves out the system's folders.
pc=$root$lib/pkgconfig
[[ $(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs vondrel | xargs) == "-lvondrel" ]] ||
  fail "pkg-config --cflags --libs vondrel: $(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs vondrel)"
grep -qx 'URL: https://vondrel.dev' "$pc/vondrel.pc" || fail "vondrel.pc has no URL"

# The C example, built against the installed pkg-config file (read as if the scratch root were
# /), linked with the shared library and with the static one.
flags() { PKG_CONFIG_PATH=$pc PKG_CONFIG_SYSROOT_DIR=$root pkg-config "$@" vondrel; }
# shellcheck disable=SC2046
"$cc" "$source_dir/examples/c/checksum_zip.c" -o "$work/checksum_zip" $(flags --cflags --libs)
# shellcheck disable=SC2046
"$cc" "$source_dir/examples/c/checksum_zip.c" -o "$work/checksum_zip_static" $(flags --cflags) \
  $(flags --static --libs | sed "s|-lvondrel|$root$lib/libvondrel.a|")
readelf -d "$work/checksum_zip_static" | grep -q libvondrel && fail "the static build links libvondrel.so"
# The example reads vondrel_result_length, a function of 1.1: the program needs the node
# VONDREL_1.1, so a 1.0 library fails its start with a message that names the node.
readelf -V "$work/checksum_zip" | grep -q 'Name: VONDREL_1.1' || fail "checksum_zip does not need VONDREL_1.1"
mkdir "$work/files"
printf 'hello' >"$work/files/a.txt"
printf 'second file\n' >"$work/files/b.txt"
for program in checksum_zip checksum_zip_static; do
  rm -f "$work/files.zip"
  out=$(LD_LIBRARY_PATH=$root$lib "$work/$program" "$work/files" "$work/files.zip")
  grep -qx '907060870    5d41402abc4b2a76b9719d911017c592  a.txt' <<<"$out" || fail "$program output: $out"
  grep -qx "2 files packed into $work/files.zip" <<<"$out" || fail "$program output: $out"
  unzip -tq "$work/files.zip" >/dev/null || fail "the archive of $program does not test"
done

# OpenSSL's MD5 beside ours, built against the installed vondrel-prefixed.pc with -lcrypto
# after the library and before it: in either order each MD5 is its own library's.
cp "$(dirname "$0")/../support/md5_beside_openssl.c" "$work/md5s.c"
prefixed() { PKG_CONFIG_PATH=$pc PKG_CONFIG_SYSROOT_DIR=$root pkg-config "$@" vondrel-prefixed; }
[[ $(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs vondrel-prefixed | xargs) == "-DVONDREL_PREFIXED_ONLY -lvondrel-prefixed" ]] ||
  fail "pkg-config --cflags --libs vondrel-prefixed: $(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs vondrel-prefixed)"
# shellcheck disable=SC2046
"$cc" "$work/md5s.c" -o "$work/md5s-crypto-last" $(prefixed --cflags --libs) -lcrypto
# shellcheck disable=SC2046
"$cc" "$work/md5s.c" -o "$work/md5s-crypto-first" $(prefixed --cflags) -lcrypto $(prefixed --libs)
for program in md5s-crypto-last md5s-crypto-first; do
  out=$(LD_LIBRARY_PATH=$root$lib "$work/$program")
  [[ $out == "900150983cd24fb0d6963f7d28e17f72 900150983cd24fb0d6963f7d28e17f72" ]] ||
    fail "$program: OpenSSL's MD5 and vondrel_MD5 gave $out"
done

# `man 3 SaveFile` is SaveFile's own page, also under its prefixed name; vondrel(3) is the overview.
man3() { MANWIDTH=100 man -M "$root/usr/share/man" 3 "$1" 2>&1; }
page=$(man3 SaveFile)
grep -q '^ *SaveFile, vondrel_SaveFile - Writes a text as the whole content of a file' <<<"$page" ||
  fail "man 3 SaveFile: $(head -n 5 <<<"$page")"
for section in SYNOPSIS DESCRIPTION 'RETURN VALUE' ERRORS EXAMPLE 'SEE ALSO'; do
  grep -qx "$section" <<<"$page" || fail "man 3 SaveFile has no $section"
done
grep -qF 'int32_t SaveFile(const char* path, const char* text);' <<<"$page" || fail "SaveFile's prototype"
[[ $(man3 vondrel_SaveFile) == "$page" ]] || fail "man 3 vondrel_SaveFile is not SaveFile's page"
grep -q '^ *vondrel - ready-made utility functions' <<<"$(man3 vondrel)" || fail "man 3 vondrel"

# The installed command finds the installed library, and the library its modules in their
# private folder: the clipboard works on a private X server.
export LD_LIBRARY_PATH=$root$lib
[[ $("$root/usr/bin/vondrel" IncVar 41) == 42 ]] || fail "installed vondrel IncVar 41"
clip=$(xvfb-run -a "$root/usr/bin/vondrel" SendClipText "from the package" + GetClipText + ClearClip)
[[ $clip == $'0\nfrom the package\n0' ]] || fail "clipboard through the installed modules: $clip"
unset LD_LIBRARY_PATH

# Left as information: hardening-no-fortify-functions for the modules (see above).
lintian --pedantic -I --fail-on error,warning,pedantic --suppress-tags initial-upload-closes-no-bugs \
  "$work"/debs/*.deb >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log"; fail "lintian reports errors, warnings or pedantic tags"; }
grep -v 'running with root privileges' "$work/lintian.log" || true
echo ok
