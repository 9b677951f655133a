#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds everything with warnings as errors and runs every test: the core
# library, the GUI under private Xvfb displays, the generated scripts under
# a local lighttpd (in headless Chromium too), and the formatting checks.
# Usage: ./run-tests.sh [build-dir]   (default: build-tests)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/setup/packages.sh"
# shellcheck disable=SC2086
pq_need_packages $PQ_TEST_PACKAGES
pq_need_npm
"$here/tests/npm-setup.sh"
build=${1:-"$here/build-tests"}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPQ_WERROR=ON
cmake --build "$build" -j "$(nproc)"
"$here/setup/check-format.sh"
cd "$build"
# A test that fails is run once more before the run counts as failed: a
# few GUI tests race the toolkit's own asynchronous work on a machine
# loaded far past its cores. Each such second chance is printed in the
# output ("Test #N: ... Failed" followed by "Passed").
ctest --output-on-failure -j "$(nproc)" --timeout 900 --repeat until-pass:2
