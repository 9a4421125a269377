#pragma once

#include "backend.h"
#include "file_io.h"
#include "large_buffer.h"

#include <cstdint>
#include <memory>

class LibRaw;

namespace image_utils {

// A RAW file opened and unpacked with LibRaw (used only to read the file); `mosaic` points into
// LibRaw's buffer and is valid while this object lives.
class RawSource final : public RawReader {
 public:
  RawSource();
  ~RawSource() override;
  RawSource(const RawSource&) = delete;
  RawSource& operator=(const RawSource&) = delete;

  // Opens and unpacks `path` (UTF-8). `unsupported`: a readable file whose sensor is not a 2 x 2
  // Bayer mosaic of red, green and blue (X-Trans, Foveon, linear DNG, four-colour sensors).
  Status open(const std::filesystem::path& path) override;
  const Mosaic& mosaic() const override { return _mosaic; }

 private:
  // The samples of a plain DNG (uncompressed, 16-bit, little-endian, one strip run, no
  // linearization, no margins), the same values LibRaw's unpack makes, at `_plainData`: in the
  // file mapped into memory, else read into `_plain` in two halves at once. False when the file
  // is not such a DNG or the read comes up short.
  bool readPlainDng(const std::filesystem::path& path);

  std::unique_ptr<LibRaw> _raw;
  MappedFile _mapped;
  LargeArray<std::uint16_t> _plain;
  const std::uint16_t* _plainData = nullptr;
  Mosaic _mosaic;
};

}  // namespace image_utils
