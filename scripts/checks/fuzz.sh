#!/usr/bin/env bash
# Builds the command-channel frame fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for about a minute from the committed seed corpus.
# Fails on any crash, sanitizer report, leak or broken invariant. FUZZ_SECONDS overrides the time.
# Prints a summary; the fuzzer's own output goes to build/fuzz/telvane-cmd-frame-fuzz.log and its
# last lines are shown only on failure. The sources are compiled one by one, in parallel and
# through ccache (scripts/lib/cxx_build.sh). (The same target is the CMake target telvane-cmd-frame-fuzz of the
# `clang` preset.)
set -euo pipefail
cd "$(dirname "$0")/../.."
out=build/fuzz
mkdir -p "$out/corpus"

sources=(
  fuzz/cmd_frame_fuzz.cpp
  app/model/message_json.cpp
  app/model/record_fields.cpp
  app/model/cmd_telescope.cpp
  app/model/mobile_info.cpp
  app/model/status_info.cpp
  app/model/pc_firmware_update_info.cpp
  app/model/power_off_info.cpp
  app/model/wifi_freq_info.cpp
  app/model/wifi_freq_set_result.cpp
  app/model/wlan_password_result.cpp
  app/network/cmd_dispatch.cpp
  app/network/dev_info_cache.cpp
  app/util/preferences.cpp
)
source scripts/lib/cxx_build.sh
# shellcheck disable=SC2046
cxx_build clang++ "$out/telvane-cmd-frame-fuzz" -std=c++20 -g -O1 -fPIC -Wall -Wextra \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer \
  -DQT_NO_KEYWORDS -DQT_NO_CAST_FROM_ASCII -DQT_NO_CAST_TO_ASCII -DQT_NO_DEBUG \
  -Iapp $(pkg-config --cflags Qt6Core) -- "${sources[@]}" -- $(pkg-config --libs Qt6Core) || exit 1

source scripts/lib/fuzz_run.sh
run_fuzzer fuzz "$out/telvane-cmd-frame-fuzz" "$out/corpus" fuzz/corpus \
  -max_len=4096 -timeout=10 -artifact_prefix="$out/" -dict=fuzz/cmd_frame.dict
