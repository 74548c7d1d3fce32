#!/usr/bin/env bash
# Runs the browser tests of the page in build/web (preset web) in Debian's
# chromium. playwright-core, which drives it, is a development tool installed
# here from package-lock.json when missing; it downloads no browser. axe-core,
# the accessibility checker, is one as well.
#   TALLISK_CONVERT  tallisk-convert to compare with (build/dev/cli/tallisk-convert)
#   TALLISK_WEB_DIR  the page (build/web)
set -euo pipefail
cd "$(dirname "$0")"
if [ ! -f node_modules/playwright-core/package.json ] || [ ! -f node_modules/axe-core/axe.min.js ]; then
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund
fi
exec node --test --test-concurrency=1 page.test.mjs
