#!/bin/sh
# Builds the benchmark programs and prints every speed and memory figure
# against its baseline, measured in this one run (paired, alternating,
# medians): name, ours, baseline, ratio, target, met or missed. Exits 0
# when it ran, whatever the figures say. A few minutes.
# Usage: ./run-bench.sh [build-dir]   (default build-bench)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/setup/packages.sh"
# shellcheck disable=SC2086
pq_need_packages $PQ_TEST_PACKAGES
build=${1:-"$here/build-bench"}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPQ_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
build=$(cd "$build" && pwd)
export PQ_BUILD_DIR="$build"
cd "$here"

line() {
  printf '%-60s %14s %14s %7s %8s  %s\n' "$1" - - - - "$2"
}
# A figure whose bench failed is reported as such; the others still run.
figure() {
  name=$1
  shift
  "$@" || line "$name" "not measured: the bench failed (exit $?)"
}
# A figure that another part of the project measures with the bench it
# keeps in bench/FOLDER/ (its one .pl file), once that exists.
relayed() {
  name=$1
  folder=$2
  shift 2
  for script in "bench/$folder"/*.pl; do
    if [ -f "$script" ]; then
      figure "$name" perl bench/lib/relay.pl "$name" perl "$script" "$@"
    else
      line "$name" "not available yet (nothing in bench/$folder/)"
    fi
    return 0
  done
}

printf '%-60s %14s %14s %7s %8s  %s\n' figure ours baseline ratio target verdict
figure "desktop start-up" perl bench/startup/startup_bench.pl "$build" 21
figure "Compile Project" perl bench/compile/compile_bench.pl "$build" 31
figure "script requests" perl bench/cgi/cgi_bench.pl 51
relayed "guestbook pages, 100,000 entries" guestbook
relayed "message board thread list, 10,000 vs 10" msgboard
figure "Site Search" perl bench/search/search_vs_grep.pl "$build" 5000 9
figure "Site Search at 50,000 pages" perl bench/search/search_vs_grep.pl "$build" 50000 5 warm
relayed "list send to 10,000 subscribers" maillist 10000
relayed "list send to 100,000 subscribers" maillist 100000
exit 0
