#!/usr/bin/env bash
# Compiles the Windows executable's resources (version block and manifest) with MinGW's windres,
# so they cannot rot while we build on Linux.
set -euo pipefail
cd "$(dirname "$0")/../.."
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
x86_64-w64-mingw32-windres -I host/win host/win/telvane.rc -O coff -o "$out/telvane.res"
echo "windows resources: ok"
