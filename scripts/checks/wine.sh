#!/usr/bin/env bash
# The Windows build run under Wine (Debian's wine64; no X needed for console programs), in a
# throw-away Wine prefix:
#  1. image_utils_w_x64.dll, cross-compiled as scripts/checks/mingw.sh does, converts the test
#     DNGs (uncompressed, lossless JPEG and Deflate, written by tests/native/image_utils_cross.cpp)
#     through demosaic_start, called by that program built with MinGW; failures come with their
#     reasons (demosaic_last_error). The same program built for Linux converts them with the
#     portable build compiled here as a Linux library, and the two sets of outputs must agree:
#     TIFF and DNG byte for byte except samples one step apart, PNG byte for byte where its TIFF is.
#  2. The app's Windows platform code that runs under Wine: the adapter list (GetAdaptersAddresses)
#     and the WLAN calls' error paths (tests/native/win_platform_cross.cpp; reading calls only),
#     with Wine's wlanapi.dll and without it (a Windows without the WLAN service).
#  3. The transfer engine's file calls (transfer/partial_file.h: open at a length, write, cut,
#     flush, modification time, replace onto an existing copy, free space, boot session; a name
#     outside ASCII) by tests/native/partial_file_cross.cpp, built for Linux and for Windows.
set -euo pipefail
cd "$(dirname "$0")/../.."
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
for tool in x86_64-w64-mingw32-g++-posix g++ "$wine" "$wineserver"; do
  if ! command -v "$tool" >/dev/null; then
    echo "wine check: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done
source scripts/lib/image_utils_sources.sh
out=build/wine
rm -rf "$out"
mkdir -p "$out"
export WINEPREFIX
WINEPREFIX=$(mktemp -d)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
status=0

# The programs and libraries of both sides.
build_image_utils_dll "$out/image_utils_w_x64.dll"
g++ -std=c++20 -O3 -ffp-contract=off -shared -fPIC -fvisibility=hidden -Wall -Wextra -Werror \
  -Wno-missing-field-initializers -I"$image_utils_lib" -isystem /usr/include/stb \
  "${image_utils_portable_sources[@]}" -lz -pthread -o "$out/libtelvane_image_utils_portable.so"
g++ -std=c++20 -O1 -Wall -Wextra -Werror -Wno-missing-field-initializers -I"$image_utils_lib" \
  tests/native/image_utils_cross.cpp tests/native/dng_fixture.cpp \
  tests/native/lossless_jpeg_encoder.cpp "$image_utils_lib"/tiff_writer.cpp -lz -ldl \
  -o "$out/image_utils_cross"
x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -Wall -Wextra -Werror \
  tests/native/image_utils_cross.cpp -static -static-libgcc -static-libstdc++ \
  -o "$out/image_utils_cross.exe"
x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -Wall -Wextra -Werror -D_WIN32_WINNT=0x0601 \
  -DUNICODE -D_UNICODE -Iapp tests/native/win_platform_cross.cpp app/platform/win/adapters_win.cpp \
  app/platform/win/wlan_native_win.cpp app/platform/wlan_profile.cpp \
  -static -static-libgcc -static-libstdc++ -liphlpapi -lws2_32 -o "$out/win_platform_cross.exe"
g++ -std=c++20 -O1 -Wall -Wextra -Werror -Iapp tests/native/partial_file_cross.cpp \
  app/transfer/linux/partial_file_posix.cpp -o "$out/partial_file_cross"
x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -Wall -Wextra -Werror -D_WIN32_WINNT=0x0601 \
  -DUNICODE -D_UNICODE -Iapp tests/native/partial_file_cross.cpp \
  app/transfer/win/partial_file_win.cpp -static -static-libgcc -static-libstdc++ \
  -o "$out/partial_file_cross.exe"

# Relative paths: Wine maps the current folder, so both sides name the same files.
"$out/image_utils_cross" fixtures "$out/fixtures" >"$out/fixtures.log"
if ! "$out/image_utils_cross" convert "$out/libtelvane_image_utils_portable.so" "$out/fixtures" \
  "$out/linux" >"$out/linux.log" 2>&1; then
  echo "wine: the Linux portable build FAILED; $out/linux.log:"
  cat "$out/linux.log"
  status=1
fi
if ! "$wine" "$out/image_utils_cross.exe" convert "$out/image_utils_w_x64.dll" "$out/fixtures" \
  "$out/windows" >"$out/windows.log" 2>&1; then
  echo "wine: image_utils_w_x64.dll FAILED under Wine; $out/windows.log:"
  cat "$out/windows.log"
  status=1
fi
if "$out/image_utils_cross" compare "$out/linux" "$out/windows" >"$out/compare.log" 2>&1; then
  echo "wine: ok (image_utils_w_x64.dll under Wine: $(ls "$out/fixtures" | grep -c '\.dng$') DNGs," \
    "$(grep -o 'compared [0-9]* outputs' "$out/compare.log") equal to the Linux build's;" \
    "failure reasons given)"
else
  echo "wine: the outputs of the two builds DIFFER; $out/compare.log:"
  cat "$out/compare.log"
  status=1
fi

# Once as Wine is, once with wlanapi.dll disabled (as on Windows without the WLAN service).
for wlanapi in present missing; do
  overrides=$WINEDLLOVERRIDES
  [ "$wlanapi" = missing ] && overrides="$overrides;wlanapi="
  if WINEDLLOVERRIDES=$overrides "$wine" "$out/win_platform_cross.exe" \
    >"$out/platform-$wlanapi.log" 2>&1 && grep -q "wlanapi $wlanapi" "$out/platform-$wlanapi.log"; then
    echo "wine: ok (Windows platform code: $(tail -n 1 "$out/platform-$wlanapi.log"))"
  else
    echo "wine: the Windows platform code FAILED under Wine (wlanapi $wlanapi);" \
      "$out/platform-$wlanapi.log:"
    cat "$out/platform-$wlanapi.log"
    status=1
  fi
done

for side in linux windows; do
  if [ "$side" = linux ]; then
    run=("$out/partial_file_cross" "$out/partial-$side")
  else
    run=("$wine" "$out/partial_file_cross.exe" "$out/partial-$side")
  fi
  if "${run[@]}" >"$out/partial-$side.log" 2>&1 && grep -q "partial files: ok" "$out/partial-$side.log"; then
    echo "wine: ok (partial files, $side: $(tail -n 1 "$out/partial-$side.log"))"
  else
    echo "wine: the partial file calls FAILED ($side); $out/partial-$side.log:"
    cat "$out/partial-$side.log"
    status=1
  fi
done
exit $status
