#!/bin/sh
# Fails when C++ or Perl sources stray from the project's formatting.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

# check-format.sh --perltidy FILE...: the Perl part for a share of the
# files (the full check runs one per core).
if [ "${1:-}" = --perltidy ]; then
  shift
  status=0
  for f in "$@"; do
    if ! perltidy --profile="$here/.perltidyrc" -st "$f" | cmp -s - "$f"; then
      echo "perltidy: $f is not tidy (perltidy --profile=.perltidyrc -b $f)"
      status=1
    fi
  done
  exit $status
fi

status=0
files=$(git ls-files -co --exclude-standard -- 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' \
  'tools/*.cpp' 'bench/*.cpp' | while read -r f; do [ -f "$f" ] && echo "$f"; done)
if [ -n "$files" ]; then
  # shellcheck disable=SC2086
  clang-format --dry-run -Werror $files || status=1
fi
git ls-files -co --exclude-standard -- 'scripts/*.pl' 'scripts/*.pm' 't/*.t' 't/*.pm' 'tools/tryout/*' 'tools/publish/*' |
  while read -r f; do [ -f "$f" ] && echo "$f"; done |
  xargs -r -d '\n' -n 4 -P "$(nproc)" "$0" --perltidy || status=1

# Shell scripts: every tracked file named *.sh or starting with a sh or
# bash line, sourced files followed.
shell_files=$(git ls-files -co --exclude-standard | while read -r f; do
  [ -f "$f" ] || continue
  case $f in
    *.sh) echo "$f" ;;
    *) if head -n 1 "$f" | grep -qE '^#!(/usr)?/bin/(env )?(ba|da)?sh( |$)'; then echo "$f"; fi ;;
  esac
done)
if [ -n "$shell_files" ]; then
  # shellcheck disable=SC2086
  shellcheck -x $shell_files || status=1
fi
exit $status
