#!/usr/bin/env bash
# Compiles the Windows-only, Qt-free sources with the MinGW-w64 cross compiler so they cannot rot
# while every build here is a Linux one. Syntax and types only; nothing is linked.
set -euo pipefail
cd "$(dirname "$0")/../.."
cxx=x86_64-w64-mingw32-g++-posix
if ! command -v "$cxx" >/dev/null; then
  echo "mingw check: $cxx is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
status=0
files=0
for f in $(find app -path '*/win/*.cpp' | sort) app/platform/wlan_profile.cpp; do
  files=$((files + 1))
  # The compiler's messages are printed only for a file that fails.
  "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror -D_WIN32_WINNT=0x0601 \
    -DUNICODE -D_UNICODE -Iapp "$f" || { echo "mingw: $f FAILED"; status=1; }
done
[ $status -eq 0 ] && echo "mingw: ok ($files Windows sources compile)"
exit $status
