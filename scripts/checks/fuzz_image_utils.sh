#!/usr/bin/env bash
# Builds the RAW library's fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer; the sources of both builds compiled in: the LibRaw one, with LibRaw
# and the writers linked from Debian, and the portable one, with our DNG reader, zlib and stb)
# and runs it for about a minute from the committed seeds (small DNG mosaics); then the same
# for a second target, the portable DNG reader alone with its lossless JPEG and Deflate decoding
# (fuzz/dng_reader_fuzz.cpp; the seeds include compressed DNGs).
# Fails on any crash, sanitizer report, leak or broken invariant. FUZZ_SECONDS overrides the time.
# Prints a summary per target; the fuzzers' own output goes to a log beside each target. The
# sources are compiled one by one, in parallel and through ccache (scripts/lib/cxx_build.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
out=build/fuzz-image-utils
mkdir -p "$out/corpus"
lib=native/image_utils
# shellcheck disable=SC2054 # the commas belong to -fsanitize
fuzz_flags=(-std=c++20 -g -O1 -ffp-contract=off -fPIC -Wall -Wextra
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
source scripts/lib/cxx_build.sh
# shellcheck disable=SC2046
cxx_build clang++ "$out/image_utils_fuzz" "${fuzz_flags[@]}" \
  -I"$lib" $(pkg-config --cflags libraw_r libtiff-4 libpng libjpeg zlib) -isystem /usr/include/stb -- \
  fuzz/image_utils_fuzz.cpp "$lib"/image_utils.cpp "$lib"/convert.cpp "$lib"/develop.cpp \
  "$lib"/raw_source.cpp "$lib"/image_writers.cpp "$lib"/dng_writer.cpp "$lib"/dng_reader.cpp \
  "$lib"/lossless_jpeg.cpp "$lib"/tiff_writer.cpp "$lib"/portable_backend.cpp -- \
  $(pkg-config --libs libraw_r libtiff-4 libpng libjpeg zlib) -pthread || exit 1

source scripts/lib/fuzz_run.sh
run_fuzzer fuzz_image_utils "$out/image_utils_fuzz" "$out/corpus" fuzz/image_utils_corpus \
  -max_len=65536 -timeout=20 -rss_limit_mb=2048 -artifact_prefix="$out/"

# The portable build's DNG reader alone: far more inputs per second reach its parsing.
cxx_build clang++ "$out/dng_reader_fuzz" "${fuzz_flags[@]}" -I"$lib" -- \
  fuzz/dng_reader_fuzz.cpp "$lib"/dng_reader.cpp "$lib"/lossless_jpeg.cpp -- -lz || exit 1
run_fuzzer fuzz_dng_reader "$out/dng_reader_fuzz" "$out/reader-corpus" fuzz/image_utils_corpus \
  -max_len=65536 -timeout=20 -rss_limit_mb=2048 -artifact_prefix="$out/reader-"
