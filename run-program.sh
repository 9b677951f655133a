#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds Perl-qorver and starts it from its staged runtime tree.
# Usage: ./run-program.sh [build-dir]   (default: build)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/setup/packages.sh"
# shellcheck disable=SC2086
pq_need_packages $PQ_BUILD_PACKAGES
build=${1:-"$here/build"}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)" --target perl-qorver perl-qorver-compile stage_data stage_templates stage_tryout metadata
cd "$build/stage"
exec ./perl-qorver
