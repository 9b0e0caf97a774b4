#!/usr/bin/env bash
# Builds the Debian packages from the build tree, checks what each holds and needs, installs them
# into a scratch root with dpkg, builds the C example against the installed vondrel.pc and runs
# it, runs the installed command (which must find the desktop modules in their private folder)
# on a private X server, and has lintian check the packages for errors.
set -euo pipefail
source_dir=$1 build=$2 cc=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/debs" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
version=$(sed -n 's/^project(Vondrel VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")-1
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
holds libvondrel1 $lib/libvondrel.so.1.0.0 /usr/share/doc/libvondrel1/copyright
holds libvondrel1-desktop $lib/vondrel/libvondrel-gtk.so $lib/vondrel/libvondrel-x11.so \
  $lib/vondrel/vondrel-clipboard-owner $lib/vondrel/libvondrel-wayland.so \
  $lib/vondrel/vondrel-wayland-clipboard-owner
holds libvondrel-dev /usr/include/vondrel.h $lib/libvondrel.so $lib/pkgconfig/vondrel.pc \
  $lib/cmake/Vondrel/VondrelConfig.cmake /usr/share/man/man3/SaveFile.3.gz \
  /usr/share/man/man3/vondrel-files.3.gz
holds vondrel-tools /usr/bin/vondrel /usr/share/man/man1/vondrel.1.gz \
  /usr/share/bash-completion/completions/vondrel
dpkg-deb -c "$(deb libvondrel1)" | grep -q 'libvondrel.so$' && fail "libvondrel1 holds the .so link"
dpkg-deb -c "$(deb libvondrel1)" | grep -q '/vondrel/' && fail "libvondrel1 holds a desktop module"

# What each needs: the package of every library its binaries link (read from their NEEDED
# entries), so GTK and X11 only for the desktop part.
depends() { dpkg-deb -f "$(deb "$1")" Depends; }
has_dep() { depends "$1" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qxF "$2"; }
needed_packages() {  # the Debian packages of the shared libraries the files link
  local f lib path
  for f in "$@"; do
    for lib in $(readelf -d "$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
      path=$(ldconfig -p | awk -v l="$lib" '$1 == l && /x86-64|64bit|AArch64/ {print $NF; exit}')
      [[ -n $path ]] || path=$(ldconfig -p | awk -v l="$lib" '$1 == l {print $NF; exit}')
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
# Every package the Depends name is known to this system's package lists.
for name in $(for p in libvondrel1 libvondrel1-desktop vondrel-tools; do depends $p; done |
  tr ',' '\n' | sed 's/(.*//; s/|.*//; s/ //g' | sort -u | grep -v '^libvondrel1$'); do
  apt-cache show "$name" >/dev/null 2>&1 || dpkg-query -W "$name" >/dev/null 2>&1 || fail "unknown dependency $name"
done

# Installed into a scratch root by dpkg itself (their dependencies are this system's, not the
# root's: the root holds only our packages).
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-script-chrootless -i "$work"/debs/*.deb >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg -i"; }
[[ $(dpkg --root="$root" -l | grep -c '^ii  \(libvondrel\|vondrel-tools\)') -eq 4 ]] || fail "not all four installed"

# The C example, built against the installed pkg-config file.
pc=$root$lib/pkgconfig
# shellcheck disable=SC2046
"$cc" "$source_dir/examples/c/checksum_zip.c" -o "$work/checksum_zip" \
  $(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs vondrel)
mkdir "$work/files"
printf 'hello' >"$work/files/a.txt"
printf 'second file\n' >"$work/files/b.txt"
out=$(LD_LIBRARY_PATH=$root$lib "$work/checksum_zip" "$work/files" "$work/files.zip")
grep -qx '907060870    5d41402abc4b2a76b9719d911017c592  a.txt' <<<"$out" || fail "example output: $out"
grep -qx "2 files packed into $work/files.zip" <<<"$out" || fail "example output: $out"
unzip -tq "$work/files.zip" >/dev/null || fail "the example's archive does not test"

# The installed command finds the installed library, and the library its modules in their
# private folder: the clipboard works on a private X server.
export LD_LIBRARY_PATH=$root$lib
[[ $("$root/usr/bin/vondrel" IncVar 41) == 42 ]] || fail "installed vondrel IncVar 41"
clip=$(xvfb-run -a "$root/usr/bin/vondrel" SendClipText "from the package" + GetClipText + ClearClip)
[[ $clip == $'0\nfrom the package\n0' ]] || fail "clipboard through the installed modules: $clip"
unset LD_LIBRARY_PATH

lintian --fail-on error --suppress-tags initial-upload-closes-no-bugs "$work"/debs/*.deb \
  >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian reports errors"; }
grep -v 'running with root privileges' "$work/lintian.log" || true
echo ok
