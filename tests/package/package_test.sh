#!/bin/sh
# SPDX-License-Identifier: MIT
# The Debian package as a user meets it: `cmake --build --target package`
# makes perl-qorver_<version>-1_<arch>.deb, lintian finds no error and no
# warning in it, apt-get installs it with its dependencies into a fresh
# Debian root, the program starts there from the desktop entry's Exec line
# and maps its window on this display, and a purge leaves none of its files.
# The root is a debootstrap minbase kept in BUILD_DIR/package-root/base
# (made on the first run, with the Debian mirror this machine uses) and
# copied for each run; downloaded packages are kept beside it, and those in
# this machine's own apt cache are used too.
# Usage: package_test.sh BUILD_DIR VERSION   (run under tests/support/with-xvfb.sh, as root)
set -eu
build=$(cd "$1" && pwd)
version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
# shellcheck source=tests/support/main-window.sh
. "$(dirname "$0")/../support/main-window.sh"
[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap and chroot)"

cache="$build/package-root"
base="$cache/base"
root="$cache/run"
work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work" "$root"
}
trap cleanup EXIT INT TERM

deb="perl-qorver_${version}-1_$(dpkg --print-architecture).deb"
rm -f "$build/$deb"
cmake --build "$build" --target package >"$work/package.log" 2>&1 || fail "the package target: $(tail -20 "$work/package.log")"
[ -f "$build/$deb" ] || fail "no $deb in $build: $(ls "$build"/*.deb 2>/dev/null)"

lintian --tag-display-limit 0 "$build/$deb" >"$work/lintian.log" 2>&1 || true
if grep -E '^[EW]: ' "$work/lintian.log"; then fail "lintian: errors or warnings above"; fi

# The Debian mirror and suite this machine installs from.
mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -v security | head -n1)
[ -n "$mirror" ] || mirror=$(sed -n 's/^deb \([^ ]*\) .*/\1/p' /etc/apt/sources.list 2>/dev/null | grep -v security | head -n1)
[ -n "$mirror" ] || mirror=http://deb.debian.org/debian
suite=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)
if [ ! -f "$base/.complete" ]; then
  rm -rf "$base"
  mkdir -p "$cache"
  debootstrap --variant=minbase "$suite" "$base" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    fail "debootstrap: $(tail -5 "$cache/debootstrap.log")"
  touch "$base/.complete"
fi

rm -rf "$root"
cp -a "$base" "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$build/$deb" "$root/tmp/$deb"
# Packages this machine or an earlier run downloaded are not fetched again:
# apt takes a file of the right version from its cache (linked where the
# file system allows, else copied).
mkdir -p "$cache/archives"
for kept in /var/cache/apt/archives "$cache/archives"; do
  find "$kept" -maxdepth 1 -name '*.deb' -exec cp -l -n {} "$root/var/cache/apt/archives/" \; 2>/dev/null ||
    find "$kept" -maxdepth 1 -name '*.deb' -exec cp -n {} "$root/var/cache/apt/archives/" \;
done
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
install_it() { in_root apt-get install -y --no-install-recommends "/tmp/$deb" >"$work/apt.log" 2>&1; }
if [ ! -s "$root/var/lib/apt/lists/lock" ] && ! ls "$root"/var/lib/apt/lists/*Packages* >/dev/null 2>&1; then
  in_root apt-get update -qq >"$work/update.log" 2>&1 || fail "apt-get update in the root: $(cat "$work/update.log")"
fi
if ! install_it; then
  # Lists kept from an earlier run may name packages the mirror replaced.
  in_root apt-get update -qq >"$work/update.log" 2>&1 || fail "apt-get update in the root: $(cat "$work/update.log")"
  install_it || fail "apt-get install ./$deb: $(tail -20 "$work/apt.log")"
fi
for got in "$root"/var/cache/apt/archives/*.deb; do
  name=${got##*/}
  [ -e "/var/cache/apt/archives/$name" ] || [ -e "$cache/archives/$name" ] || cp "$got" "$cache/archives/"
done
in_root dpkg -L perl-qorver >"$work/files"

entry="$root/usr/share/applications/perl-qorver.desktop"
[ -f "$entry" ] || fail "no desktop entry in the package"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
case $exec_line in
  /*) ;;
  *) exec_line="/usr/bin/$exec_line" ;;
esac
[ -x "$root$exec_line" ] || fail "the desktop entry's Exec ($exec_line) is not an installed program"
mkdir -p "$root/tmp/home"
chroot "$root" env -i PATH=/usr/bin:/bin HOME=/tmp/home DISPLAY="$DISPLAY" NO_AT_BRIDGE=1 \
  GSETTINGS_BACKEND=memory "$exec_line" >"$work/program.log" 2>&1 &
pid=$!
pq_wait_for_main_window "$pid" "$work/program.log" 15
[ -f "$root/tmp/home/.local/share/perl-qorver/ref/defaults.pqref" ] || fail "no per-user tree in the root's home"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=""

in_root apt-get purge -y perl-qorver >"$work/purge.log" 2>&1 || fail "apt-get purge: $(tail -20 "$work/purge.log")"
# shellcheck disable=SC2016
if in_root dpkg-query -W -f='${db:Status-Status}' perl-qorver 2>/dev/null | grep -qv '^not-installed$'; then
  fail "dpkg still knows perl-qorver after the purge"
fi
left=""
while IFS= read -r path; do
  [ -f "$root$path" ] || [ -L "$root$path" ] || continue
  left="$left $path"
done <"$work/files"
for dir in /usr/share/perl-qorver /usr/libexec/perl-qorver /usr/share/doc/perl-qorver; do
  [ ! -e "$root$dir" ] || left="$left $dir"
done
[ -z "$left" ] || fail "left after the purge:$left"
echo "package test passed: $deb"
