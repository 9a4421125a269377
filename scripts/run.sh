#!/usr/bin/env bash
# Installs what is needed, builds, and starts Telvane. Extra arguments go to the app.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh default telvane
exec ./build/default/host/telvane "$@"
