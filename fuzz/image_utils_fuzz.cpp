// libFuzzer target for the RAW library's entry: the input bytes are written to a file and
// converted with demosaic_start, as the application calls it. Any crash, sanitizer report or
// leak is a finding; a non-zero result is the expected answer to most inputs. Invariant: a
// failed conversion leaves no output file behind.
#include "image_utils.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
std::string folder() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/image_utils_fuzz.XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    return std::string(made);
  }();
  return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string in = folder() + "/input.raw";
  const std::string out = folder() + "/output.tiff";
  std::FILE* f = std::fopen(in.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  std::remove(out.c_str());
  // Both ways: the ISP path adds white balance (gray world when the file has none) and gamma.
  for (int flag : {0, 1}) {
    const int rc = demosaic_start(in.c_str(), out.c_str(), flag);
    if (rc != 0 && access(out.c_str(), F_OK) == 0) std::abort();
    std::remove(out.c_str());
  }
  return 0;
}
