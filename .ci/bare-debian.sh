#!/bin/sh
# Runs .ci/run as CI would on a fresh machine: in a bare Debian 12 root
# (debootstrap --variant=minbase bookworm, plus git and ca-certificates),
# from a fresh clone of this checkout, as root. Finds the install step a
# user's machine would miss. Not part of ./run-tests.sh; needs root and
# debootstrap (apt-get install debootstrap), and takes a long while: the
# root's apt-get installs every package the tests need.
#
# Usage: .ci/bare-debian.sh [--keep ROOT] [--ref REF] [--folder NAME]
#                           [--jobs N] [--mirror URL] [--security URL]
#   --keep ROOT    keep the bare root in ROOT (made there by debootstrap when
#                  ROOT holds none yet) for later runs. ROOT itself stays as
#                  debootstrap left it: each run works in a fresh copy,
#                  ROOT-run, which is left for a look until the next run
#                  replaces it, and downloaded packages are kept in
#                  ROOT-apt-archives. Without --keep the root is made in a
#                  temporary folder and removed at the end.
#   --ref REF      what to test: a commit, branch or tag of this checkout
#                  (default HEAD; only what is committed is cloned)
#   --folder NAME  the clone's folder inside the root, /build/NAME (default
#                  perl-qorver); e.g. --folder proj
#   --jobs N       at most N build and test jobs (nproc, which every -j of
#                  the build and tests asks, honours OMP_NUM_THREADS; default:
#                  every core), for a machine shared with others
#   --mirror URL   the Debian mirror (default http://deb.debian.org/debian)
#   --security URL the security mirror (default
#                  http://deb.debian.org/debian-security)
# The package registries are reached with this machine's certificate
# authorities, npm settings and apt settings for reaching a mirror, copied
# into the root; the certificate variables (NODE_EXTRA_CA_CERTS,
# SSL_CERT_FILE, CURL_CA_BUNDLE, GIT_SSL_CAINFO) and proxy variables are
# passed through. Exit status: that of .ci/run, or 2 when the root could
# not be prepared.
set -eu

usage() {
  sed -n '/^# Usage:/,/^# not be prepared/p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}
die() {
  echo "bare-debian: $*" >&2
  exit 2
}

keep=""
ref=HEAD
folder=perl-qorver
jobs=""
mirror=http://deb.debian.org/debian
security=http://deb.debian.org/debian-security
while [ $# -gt 0 ]; do
  case $1 in
    --keep | --ref | --folder | --jobs | --mirror | --security)
      [ $# -ge 2 ] || usage
      case $1 in
        --keep) keep=$2 ;;
        --ref) ref=$2 ;;
        --folder) folder=$2 ;;
        --jobs) jobs=$2 ;;
        --mirror) mirror=$2 ;;
        --security) security=$2 ;;
      esac
      shift 2
      ;;
    -h | --help) usage ;;
    *) usage ;;
  esac
done

[ "$(id -u)" -eq 0 ] || die "must run as root (debootstrap, mount and chroot need it)"
command -v debootstrap >/dev/null 2>&1 || die "debootstrap is missing (apt-get install debootstrap)"
case $folder in
  . | .. | *[!A-Za-z0-9._-]*) die "--folder takes one folder name of letters, digits, '.', '_' and '-'" ;;
esac
case $jobs in
  "" | [1-9] | [1-9][0-9] | [1-9][0-9][0-9]) ;;
  *) die "--jobs takes a number of jobs from 1 to 999" ;;
esac
case $mirror$security in
  *[!A-Za-z0-9:/._~%+-]*) die "a mirror URL holds a character apt's sources.list cannot take" ;;
esac

src=$(cd "$(dirname "$0")/.." && pwd)
case $keep in
  *[[:space:]]*) die "--keep takes a path without spaces (the mounts are listed by it)" ;;
esac
commit=$(git -C "$src" rev-parse --verify --quiet "$ref^{commit}") || die "no commit $ref in $src"

if [ -n "$keep" ]; then
  mkdir -p "$keep"
  base=$(cd "$keep" && pwd)
  [ "$base" != / ] || die "--keep / would make the root of this machine the bare root"
  run="$base-run"
  archives="$base-apt-archives"
  temp=""
else
  temp=$(mktemp -d /var/tmp/pq-bare-debian.XXXXXX)
  base="$temp/base"
  run="$temp/run"
  archives="$temp/apt-archives"
fi

# The folders mounted into the run's root, in mounting order.
mounted=""
mounts_under() {
  awk -v root="$1" '$2 == root || index($2, root "/") == 1 { print $2 }' /proc/mounts
}
# shellcheck disable=SC2317  # called from the trap's cleanup
unmount_all() {
  for target in $mounted; do
    umount "$target" 2>/dev/null || umount -l "$target" 2>/dev/null || true
  done
  mounted=""
}
# Removes a run's root, never while anything is still mounted in it.
remove_root() {
  [ -e "$1" ] || return 0
  if [ -n "$(mounts_under "$1")" ]; then
    echo "bare-debian: still mounted under $1, left in place:" >&2
    mounts_under "$1" >&2
    return 1
  fi
  rm -rf --one-file-system "$1"
}
# shellcheck disable=SC2317  # called by the trap below
cleanup() {
  unmount_all
  if [ -n "$temp" ]; then remove_root "$run" && rm -rf --one-file-system "$temp"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

clock() { date +%s; }
took() { echo "bare-debian: $1 took $(($(clock) - $2)) s"; }

# 1. The bare root, once.
if [ -x "$base/usr/bin/git" ] && [ -f "$base/etc/debian_version" ] && [ ! -e "$base/debootstrap" ]; then
  echo "bare-debian: reusing the bare root in $base"
else
  [ -z "$(ls -A "$base" 2>/dev/null)" ] || [ -e "$base/debootstrap" ] ||
    die "$base is neither empty nor a root debootstrap made"
  start=$(clock)
  debootstrap --variant=minbase --include=git,ca-certificates bookworm "$base" "$mirror" ||
    die "debootstrap failed (its log: $base/debootstrap/debootstrap.log)"
  took debootstrap "$start"
fi

# 2. A fresh copy for this run.
remove_root "$run" || die "cannot replace $run"
start=$(clock)
cp -a "$base" "$run"
took "copying the root" "$start"

# What this machine needs to reach the mirror and the registries.
cat >"$run/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security bookworm-security main
EOF
apt-config dump | grep -E '^Acquire::((Check-Valid-Until|Check-Date)|(https?|ftp)::[Pp]roxy) ' \
  >"$run/etc/apt/apt.conf.d/90this-machine" || true
for f in /etc/resolv.conf /etc/hosts /etc/npmrc /etc/ssl/certs/ca-certificates.crt; do
  if [ -f "$f" ]; then
    mkdir -p "$run$(dirname "$f")"
    cp -L "$f" "$run$f"
  fi
done
if [ -d /usr/local/share/ca-certificates ]; then
  mkdir -p "$run/usr/local/share/ca-certificates"
  cp -RL /usr/local/share/ca-certificates/. "$run/usr/local/share/ca-certificates/"
fi
set -- HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8
[ -z "$jobs" ] || set -- "$@" "OMP_NUM_THREADS=$jobs"
for name in NODE_EXTRA_CA_CERTS SSL_CERT_FILE CURL_CA_BUNDLE GIT_SSL_CAINFO \
  http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY; do
  value=$(printenv "$name" || true)
  [ -n "$value" ] || continue
  case $name in
    *_proxy | *_PROXY) ;;
    *)
      case $value in
        /*) [ -f "$value" ] || continue ;;
        *) continue ;;
      esac
      if [ ! -e "$run$value" ]; then
        mkdir -p "$run$(dirname "$value")"
        cp -L "$value" "$run$value"
      fi
      ;;
  esac
  set -- "$@" "$name=$value"
done

# 3. The kernel's file systems and the kept package downloads.
mkdir -p "$archives/partial"
for pair in proc:/proc sys:/sys dev:/dev dev/pts:/dev/pts dev/shm:/dev/shm \
  var/cache/apt/archives:"$archives"; do
  target="$run/${pair%%:*}"
  mkdir -p "$target"
  case ${pair%%:*} in
    proc) mount -t proc proc "$target" ;;
    *) mount --bind "${pair#*:}" "$target" ;;
  esac
  mounted="$target $mounted"
done

# 4. A fresh clone of the commit, in a folder of the given name.
start=$(clock)
checkout="$run/build/$folder"
mkdir -p "$run/build"
git clone --quiet --no-checkout --no-hardlinks "$src" "$checkout"
git -C "$checkout" cat-file -e "$commit^{commit}" 2>/dev/null ||
  git -C "$checkout" fetch --quiet "$src" "$commit"
git -C "$checkout" -c advice.detachedHead=false checkout --quiet --detach "$commit"
took "cloning $commit into /build/$folder" "$start"

# 5. CI, as root in the root.
echo "bare-debian: .ci/run in $run/build/$folder"
start=$(clock)
status=0
chroot "$run" /usr/bin/env -i "$@" "/build/$folder/.ci/run" || status=$?
took ".ci/run (exit status $status)" "$start"
exit "$status"
