#!/usr/bin/env bash
# Compiles the Windows executable's resources (application icon, version block and manifest) with
# MinGW's windres, so they cannot rot while we build on Linux, and checks that the icon is
# resource 101 with all its sizes.
set -euo pipefail
cd "$(dirname "$0")/../.."
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
x86_64-w64-mingw32-windres -I host/win host/win/telvane.rc -O coff -o "$out/telvane.o"
x86_64-w64-mingw32-windres -I host/win host/win/telvane.rc -O res -o "$out/telvane.res"
x86_64-w64-mingw32-windres -J res -i "$out/telvane.res" -O rc > "$out/telvane.rc"
grep -q '^101 14 /\* RT_GROUP_ICON \*/' "$out/telvane.rc" || { echo "no icon group 101"; exit 1; }
icons=$(grep -c 'RT_ICON \*/' "$out/telvane.rc")
[ "$icons" -ge 8 ] || { echo "icon 101 has only $icons sizes"; exit 1; }
grep -q 'RT_MANIFEST\|^1 24' "$out/telvane.rc" || { echo "no manifest"; exit 1; }
echo "windows resources: ok (icon 101 with $icons sizes)"
