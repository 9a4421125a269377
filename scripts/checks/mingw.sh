#!/usr/bin/env bash
# The Windows side, built with the MinGW-w64 cross compiler while every other build here is a
# Linux one:
#  1. the Windows-only, Qt-free sources of the app compile (syntax and types; nothing linked);
#  2. the RAW library's portable build links as image_utils_w_x64.dll (build/mingw/): libgcc,
#     libstdc++, winpthread and zlib linked in statically, so it needs only Windows' own DLLs;
#     its export table must hold exactly demosaic_start and its imports only KERNEL32.dll and
#     msvcrt.dll. No Windows runs here (no wine): the DLL's behaviour is tested through its
#     Linux twin, libtelvane_image_utils_portable.so (tests/native).
set -euo pipefail
cd "$(dirname "$0")/../.."
cxx=x86_64-w64-mingw32-g++-posix
objdump=x86_64-w64-mingw32-objdump
for tool in "$cxx" "$objdump"; do
  if ! command -v "$tool" >/dev/null; then
    echo "mingw check: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done
for need in /usr/x86_64-w64-mingw32/include/zlib.h /usr/include/stb/stb_image_write.h; do
  if [ ! -f "$need" ]; then
    echo "mingw check: $need is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done
status=0
files=0
for f in $(find app -path '*/win/*.cpp' | sort) app/platform/wlan_profile.cpp; do
  files=$((files + 1))
  # The compiler's messages are printed only for a file that fails.
  "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror -D_WIN32_WINNT=0x0601 \
    -DUNICODE -D_UNICODE -Iapp "$f" || { echo "mingw: $f FAILED"; status=1; }
done
[ $status -eq 0 ] && echo "mingw: ok ($files Windows sources compile)"

lib=native/image_utils
out=build/mingw
dll=$out/image_utils_w_x64.dll
mkdir -p "$out"
rm -f "$dll"
source scripts/lib/cxx_build.sh
if ! cxx_build "$cxx" "$dll" -std=c++20 -O3 -Wall -Wextra -Wpedantic -Werror \
  -Wno-missing-field-initializers -D_WIN32_WINNT=0x0601 -I"$lib" -isystem /usr/include/stb -- \
  "$lib"/image_utils_portable.cpp "$lib"/convert.cpp "$lib"/develop.cpp "$lib"/dng_reader.cpp \
  "$lib"/tiff_writer.cpp "$lib"/portable_backend.cpp -- \
  -shared -s -static -static-libgcc -static-libstdc++ -lz -Wl,--no-undefined; then
  echo "mingw: $dll FAILED to build"
  exit 1
fi
table=$("$objdump" -p "$dll")
exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && /^\t\[/ {print $NF; next}
               on {on = 0}' <<<"$table" | sort | tr '\n' ' ')
imports=$(awk '/DLL Name:/ {print $3}' <<<"$table" | sort -u | tr '\n' ' ')
if [ "$exports" != "demosaic_start " ]; then
  echo "mingw: $dll exports '$exports', not only demosaic_start"
  status=1
fi
for name in $imports; do
  case "$name" in
    KERNEL32.dll | msvcrt.dll) ;;
    *)
      echo "mingw: $dll imports $name (only KERNEL32.dll and msvcrt.dll are expected)"
      status=1
      ;;
  esac
done
[ $status -eq 0 ] && echo "mingw: ok ($dll, $(stat -c %s "$dll") bytes, exports: $exports, imports: $imports)"
exit $status
