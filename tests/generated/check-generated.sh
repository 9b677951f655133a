#!/bin/sh
# The generated files in the tree are what their generators write now: run
# each generator into a scratch folder and compare byte for byte.
# Usage: check-generated.sh SOURCE_DIR
set -eu
src=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# check FILE GENERATOR [ARG]: GENERATOR (given ARG) writes FILE to its
# standard output.
check() {
  python3 "$src/$2" ${3+"$3"} >"$work/out"
  if ! cmp -s "$work/out" "$src/$1"; then
    echo "FAIL: $1 is not what $2${3+ $3} writes now; run: python3 $2${3+ $3} > $1" >&2
    status=1
  fi
}
check scripts/search/tables.pl tools/search_tables.py
check scripts/lib/entities.pl tools/search_tables.py --entities
check scripts/login/passwords.pl tools/common_passwords.py

# draw_icons.py writes to the file --out names.
python3 "$src/tools/draw_icons.py" --out "$work/icons_xpm.cpp"
if ! cmp -s "$work/icons_xpm.cpp" "$src/src/ui/icons_xpm.cpp"; then
  echo "FAIL: src/ui/icons_xpm.cpp is not what tools/draw_icons.py writes now;" \
    "run: python3 tools/draw_icons.py --out src/ui/icons_xpm.cpp" >&2
  status=1
fi

exit "$status"
