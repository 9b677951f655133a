#!/bin/sh
# SPDX-License-Identifier: MIT
# Staging twice, as running the program's start command again does: what
# the program ships is refreshed, what the user made is kept.
# Usage: restage-keeps-user-files.sh <source-dir>
set -eu
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage="$work/stage"
run() { cmake -DSOURCE="$src/data" -DSTAGE="$stage" -P "$src/cmake/stage_data.cmake"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

run
cmp -s "$src/data/ref/defaults.pqref" "$stage/ref/defaults.pqref" || fail "first stage lacks the defaults"
[ ! -e "$stage/proj/.keep" ] || fail "proj/.keep staged"

printf 'set by Set Current Default' >"$stage/ref/defaults.pqref"
printf 'a saved project' >"$stage/proj/mine"
printf 'a written script' >"$stage/output/feedback/feedback.cgi"
printf 'stale' >"$stage/ref/defaults.pqref.bak"
printf 'stale' >"$stage/ref/defaultsAllBlank.pqref"
for f in "$stage"/skins/* "$stage"/faq/*; do
  [ -f "$f" ] && printf 'stale' >"$f"
done

run
[ "$(cat "$stage/ref/defaults.pqref")" = 'set by Set Current Default' ] || fail "defaults overwritten"
[ "$(cat "$stage/proj/mine")" = 'a saved project' ] || fail "saved project lost"
[ "$(cat "$stage/output/feedback/feedback.cgi")" = 'a written script' ] || fail "written script lost"
cmp -s "$src/data/ref/defaults.pqref.bak" "$stage/ref/defaults.pqref.bak" || fail "backup not refreshed"
cmp -s "$src/data/ref/defaultsAllBlank.pqref" "$stage/ref/defaultsAllBlank.pqref" || fail "blank set not refreshed"
for f in "$src"/data/skins/* "$src"/data/faq/*; do
  [ -f "$f" ] || continue
  rel=${f#"$src/data/"}
  cmp -s "$f" "$stage/$rel" || fail "$rel not refreshed"
done

# A stage whose user folders were removed gets them back.
rm -rf "$stage/proj" "$stage/ref/defaults.pqref"
run
[ -d "$stage/proj" ] || fail "proj/ not restored"
cmp -s "$src/data/ref/defaults.pqref" "$stage/ref/defaults.pqref" || fail "defaults not restored"
echo "restage keeps user files: ok"
