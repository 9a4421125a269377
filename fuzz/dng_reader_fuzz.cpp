// libFuzzer target for the portable build's own DNG reader alone (no demosaic, no writing), so
// that many more inputs per second reach its parsing: the input bytes are written to a file and
// opened with DngReader. Any crash or sanitizer report is a finding. Invariants of an opened
// file: a mosaic of at least 4 x 4 sites whose every sample can be read, a white level above
// every black level, a CFA of R, G, G, B.
#include "dng_reader.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = [] {
    char pattern[] = "/tmp/dng_reader_fuzz.XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    return std::string(made) + "/input.dng";
  }();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);

  image_utils::DngReader reader;
  if (reader.open(path) != image_utils::RawReader::Status::ok) return 0;
  const image_utils::Mosaic& m = reader.mosaic();
  if (m.width < 4 || m.height < 4 || !m.data || m.stride < m.width) std::abort();
  unsigned long long sum = 0;
  for (int r = 0; r < m.height; ++r)
    for (int c = 0; c < m.width; ++c) sum += m.at(r, c);
  int colours[3] = {0, 0, 0};
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) {
      if (m.cfa[r][c] > 2 || !(m.white > m.black[r][c])) std::abort();
      ++colours[m.cfa[r][c]];
    }
  }
  if (colours[0] != 1 || colours[1] != 2 || colours[2] != 1) std::abort();
  return sum == 1 ? 1 : 0;  // keeps the reads
}
