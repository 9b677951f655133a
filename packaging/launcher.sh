#!/bin/sh
# Starts an installed Perl-qorver command in the user's own runtime tree.
#
# The program reads and writes everything relative to its working folder
# (proj/, ref/, output/, ...), and nothing may be written under the
# installation prefix, so each user gets a copy of the shipped tree in
# ${XDG_DATA_HOME:-~/.local/share}/perl-qorver/ on first start. When a newer
# version is installed, what the program ships is refreshed there; what the
# user made or changed is never overwritten: the defaults, the saved
# projects, the compiled output and the custom skin.
#
# Installed as perl-qorver, perl-qorver-compile, perl-qorver-tryout and
# perl-qorver-publish; the name it was started under picks the command.
set -eu

bindir=$(cd "$(dirname "$0")" && pwd)
prefix=$(dirname "$bindir")
shipped="$prefix/share/perl-qorver/tree"
libexec="$prefix/libexec/perl-qorver"
data_home=${XDG_DATA_HOME:-${HOME:?HOME is not set}/.local/share}
tree="$data_home/perl-qorver"

# user_owned REL: true for the files a user makes or changes.
user_owned() {
  case "$1" in
    ref/defaults.pqref | skins/custom_skin.pqskin | proj/* | output/*) return 0 ;;
    *) return 1 ;;
  esac
}

refresh_tree() {
  mkdir -p "$tree"
  (cd "$shipped" && find . -type d) | while IFS= read -r dir; do
    mkdir -p "$tree/$dir"
  done
  (cd "$shipped" && find . -type f) | while IFS= read -r file; do
    rel=${file#./}
    if user_owned "$rel" && [ -e "$tree/$rel" ]; then
      continue
    fi
    cp -p "$shipped/$rel" "$tree/$rel.new.$$"
    mv -f "$tree/$rel.new.$$" "$tree/$rel"
  done
  cp "$prefix/share/perl-qorver/VERSION" "$tree/.installed-version"
}

if [ ! -d "$shipped" ]; then
  echo "perl-qorver: the program's files are missing from $shipped; reinstall it" >&2
  exit 1
fi
if ! cmp -s "$prefix/share/perl-qorver/VERSION" "$tree/.installed-version" 2>/dev/null; then
  refresh_tree
fi

command=$(basename "$0")
case "$command" in
  perl-qorver-compile | perl-qorver-tryout | perl-qorver-publish)
    # Run in a runtime tree of their own choosing, or else in the user's.
    for arg in "$@"; do
      case "$arg" in
        --tree | --tree=*) exec "$libexec/$command" "$@" ;;
      esac
    done
    if [ -d templates ] && [ -d output ]; then
      exec "$libexec/$command" "$@"
    fi
    exec "$libexec/$command" --tree "$tree" "$@"
    ;;
  *)
    cd "$tree"
    exec "$libexec/perl-qorver" "$@"
    ;;
esac
