#!/usr/bin/env bash
# Installs what is needed, builds, and starts Telvane against its built-in simulated telescope
# ("--demo": the enter page finds "STL_DEMO", Wi-Fi passphrase 12345678; nothing leaves
# 127.0.0.1). "scripts/run.sh --real [options]" starts it for a real telescope instead. Extra
# arguments go to the app.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh default telvane
if [ "${1:-}" = "--real" ]; then
  shift
  exec ./build/default/host/telvane "$@"
fi
exec ./build/default/host/telvane --demo "$@"
