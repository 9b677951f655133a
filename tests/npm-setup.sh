#!/bin/sh
# Installs the browser tests' npm packages (playwright-core, the driver
# only: it uses Debian's chromium and downloads no browser; axe-core) from
# tests/package-lock.json into tests/node_modules, where the scripts of
# tests/browser-check/ and tests/e2e/ find them. Once, and again when the
# lock changes; safe to start from several test runs at once.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
stamp="$here/node_modules/.pq-installed-lock"
cmp -s "$here/package-lock.json" "$stamp" && exit 0
if ! command -v npm >/dev/null 2>&1; then
  echo "browser tests: npm is missing (apt-get install npm)" >&2
  exit 1
fi
# The lock lies outside node_modules/, which npm ci replaces.
exec 9>"$here/.npm-install.lock"
flock 9
cmp -s "$here/package-lock.json" "$stamp" && exit 0
cd "$here"
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
cp package-lock.json "$stamp"
