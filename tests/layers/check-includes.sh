#!/bin/sh
# SPDX-License-Identifier: MIT
# Fails when a pure core folder includes a header from a folder above it or
# from the GTK layer. The order, lowest first, is written at the top of
# CMakeLists.txt; keep the two in step.
# Usage: check-includes.sh <source-dir>
set -eu
cd "$1/src"
status=0
for dir in */core; do
  sub=${dir%/core}
  case $sub in
    app) allowed="app" ;;
    common) allowed="app common" ;;
    *) allowed="app common $sub" ;;
  esac
  for f in "$dir"/*.cpp "$dir"/*.hpp; do
    [ -f "$f" ] || continue
    grep -n '^#include "' "$f" | while IFS= read -r line; do
      target=$(printf '%s\n' "$line" | sed 's/^[0-9]*:#include "\([^"]*\)".*/\1/')
      ok=no
      for a in $allowed; do
        case $target in "$a"/core/*) ok=yes ;; esac
      done
      if [ $ok = no ]; then
        echo "src/$f: includes $target, which is not below $dir"
        exit 1
      fi
    done || status=1
  done
done
exit $status
