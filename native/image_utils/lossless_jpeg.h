#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A decoder of lossless JPEG (ITU-T T.81, the lossless process with Huffman coding: SOF3), as
// DNG files store their mosaics: 1 to 4 components interleaved in one scan, sampled 1 x 1,
// precision 2 to 16 bits, the predictors 1 to 7, a point transform, restart intervals. Written
// for hostile input: every length is checked against the data, and a stream that runs out of
// data before its last line is refused.
namespace image_utils::ljpeg {

struct Frame {
  int precision = 0;
  int width = 0;   // samples per line, per component
  int height = 0;  // lines
  int components = 0;
};

enum class Result { ok, damaged, unsupported };

class Decoder {
 public:
  // Reads the markers up to the scan's start. `data` must outlive the decoder.
  Result begin(const std::uint8_t* data, std::size_t size);
  const Frame& frame() const { return _frame; }
  // Decodes the next line: width * components samples, components interleaved (already
  // shifted back by the point transform). Call frame().height times.
  Result nextLine(std::uint16_t* out);

 private:
  struct Table {
    bool defined = false;
    // Codes of up to kFastBits bits: the value and the code's length (0: a longer code).
    std::uint8_t fastValue[1 << 9] = {};
    std::uint8_t fastLength[1 << 9] = {};
    // The canonical decoding tables (T.81 F.2.2.3).
    std::int32_t maxCode[18] = {};
    std::int32_t valPtr[17] = {};
    std::int32_t minCode[17] = {};
    std::uint8_t values[256] = {};
  };
  static constexpr int kFastBits = 9;

  bool readTable(const std::uint8_t* p, std::size_t length);
  void fill(int bits);
  int decodeDifference(const Table& t);
  bool restart();

  const std::uint8_t* _data = nullptr;
  std::size_t _size = 0;
  std::size_t _pos = 0;  // next byte to read into the bit buffer
  std::uint64_t _bits = 0;
  int _count = 0;               // valid bits in _bits
  std::uint64_t _realBits = 0;  // bits loaded from the stream
  std::uint64_t _usedBits = 0;  // bits consumed
  bool _atMarker = false;       // a marker stopped the loading: zeros follow

  Frame _frame;
  Table _tables[4];
  int _tableOf[4] = {};  // the Huffman table of each component in scan order
  int _predictor = 1;
  int _transform = 0;
  int _restartLines = 0;  // lines per restart interval; 0: none
  int _line = 0;
  int _linesSinceRestart = 0;
  std::vector<std::uint16_t> _previous;  // the line above, before the point transform
  std::vector<std::uint16_t> _current;
};

}  // namespace image_utils::ljpeg
