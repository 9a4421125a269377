// libFuzzer target for the RAW library's entry, in both builds: the input bytes are written to
// a file and converted with demosaic_start (the LibRaw build, as the application calls it) and
// with the portable build's entry (our own DNG reader and writers, image_utils_w_x64.dll's). Any
// crash, sanitizer report or leak is a finding; a non-zero result is the expected answer to most
// inputs. Invariant: a failed conversion leaves no output file behind.
#include "backend.h"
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
    for (int build = 0; build < 2; ++build) {
      const int rc = build == 0 ? demosaic_start(in.c_str(), out.c_str(), flag)
                                : image_utils::convert(image_utils::portableBackend(), in.c_str(),
                                                       out.c_str(), flag);
      if (rc != 0 && access(out.c_str(), F_OK) == 0) std::abort();
      std::remove(out.c_str());
    }
  }
  return 0;
}
