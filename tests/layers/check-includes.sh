#!/bin/sh
# Fails when a source file includes a header from a folder above its own.
# The order, lowest first, is written at the top of CMakeLists.txt and in
# docs/ARCHITECTURE.md; keep the three in step.
#   core folders: app/core, then common/core, then the three subsystem
#     cores, which never include each other;
#   the GTK layer: any core header, and of the GTK folders app, then
#     appearance, projects, compiler, ui. The program's entry (app/main.cpp
#     and app/startup.cpp) builds everything and may include any of them.
# Usage: check-includes.sh <source-dir>
set -eu
cd "$1/src"

# The folders (header prefixes) a file may include.
allowed_for() {
  case $1 in
    app/main.cpp | app/startup.cpp) echo "*" ;;
    app/core/*) echo "app/core" ;;
    common/core/*) echo "app/core common/core" ;;
    */core/*) echo "app/core common/core ${1%%/*}/core" ;;
    app/*) echo "*/core app" ;;
    appearance/*) echo "*/core app appearance" ;;
    projects/*) echo "*/core app appearance projects" ;;
    compiler/*) echo "*/core app appearance projects compiler" ;;
    ui/*) echo "*/core app appearance projects compiler ui" ;;
    *) echo "" ;;
  esac
}

status=0
for f in */*.cpp */*.hpp */core/*.cpp */core/*.hpp; do
  [ -f "$f" ] || continue
  allowed=$(allowed_for "$f")
  sed -n 's/^#include "\([^"]*\)".*/\1/p' "$f" | {
    bad=0
    while IFS= read -r target; do
      ok=no
      for a in $allowed; do
        # shellcheck disable=SC2254
        case ${target%/*} in $a) ok=yes ;; esac
      done
      if [ $ok = no ]; then
        echo "src/$f: includes $target, which is not below ${f%/*}"
        bad=1
      fi
    done
    exit $bad
  } || status=1
done
exit $status
