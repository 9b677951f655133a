#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs playwright-core (the driver only: it uses Debian's chromium and
# downloads no browser) into tools/browser-check/node_modules, once.
# Safe to start from several test runs at once.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$here/node_modules/playwright-core/package.json" ] && exit 0
if ! command -v npm >/dev/null 2>&1; then
  echo "browser check: npm is missing (apt-get install npm)" >&2
  exit 1
fi
exec 9>"$here/.install.lock"
flock 9
[ -f "$here/node_modules/playwright-core/package.json" ] && exit 0
cd "$here"
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm install --no-audit --no-fund --loglevel=error
