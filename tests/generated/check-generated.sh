#!/bin/sh
# The generated files in the tree are what their generators write now: run
# each generator into a scratch folder and compare byte for byte.
# Usage: check-generated.sh SOURCE_DIR
set -eu
src=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
differs() {
  echo "FAIL: $1 is not what $2 writes now; run: $3" >&2
  status=1
}

python3 "$src/tools/draw_icons.py" --out "$work/icons_xpm.cpp"
cmp -s "$work/icons_xpm.cpp" "$src/src/ui/icons_xpm.cpp" ||
  differs src/ui/icons_xpm.cpp tools/draw_icons.py "python3 tools/draw_icons.py --out src/ui/icons_xpm.cpp"

python3 "$src/tools/search_tables.py" >"$work/tables.pl"
cmp -s "$work/tables.pl" "$src/scripts/search/tables.pl" ||
  differs scripts/search/tables.pl tools/search_tables.py "python3 tools/search_tables.py > scripts/search/tables.pl"

exit "$status"
