# Sourced by the checks that build the RAW library's portable build by hand (mingw.sh, wine.sh,
# fuzz_image_utils.sh): its sources, so that every such build compiles the same files.
image_utils_lib=native/image_utils
image_utils_portable_sources=(
  "$image_utils_lib"/image_utils_portable.cpp "$image_utils_lib"/convert.cpp
  "$image_utils_lib"/develop.cpp "$image_utils_lib"/dng_reader.cpp
  "$image_utils_lib"/lossless_jpeg.cpp "$image_utils_lib"/tiff_writer.cpp
  "$image_utils_lib"/portable_backend.cpp
)

# build_image_utils_dll DLL: cross-compiles the portable build as a Windows DLL with libgcc,
# libstdc++, winpthread and zlib linked in statically (it needs only Windows' own DLLs).
# The sources are compiled one by one, in parallel and through ccache (scripts/lib/cxx_build.sh).
build_image_utils_dll() {
  local dll=$1
  mkdir -p "$(dirname "$dll")"
  rm -f "$dll"
  source scripts/lib/cxx_build.sh
  cxx_build x86_64-w64-mingw32-g++-posix "$dll" -std=c++20 -O3 -ffp-contract=off -Wall -Wextra -Wpedantic -Werror \
    -Wno-missing-field-initializers -D_WIN32_WINNT=0x0601 -I"$image_utils_lib" \
    -isystem /usr/include/stb -- "${image_utils_portable_sources[@]}" -- \
    -shared -s -static -static-libgcc -static-libstdc++ -lz -Wl,--no-undefined
}
