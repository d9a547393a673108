#!/usr/bin/env bash
# Serves the built page (build-web/) on http://127.0.0.1:8030/ for a local look; Ctrl+C ends it.
# Usage: tools/web/serve.sh [PORT]
set -euo pipefail
cd "$(dirname "$0")/../.."
exec node tools/web/serve.js build-web "${1:-8030}"
