/*
 * Decodes a lossless JPEG stream one line at a time. begin() walks the header segments, collects
 * the frame, Huffman tables and restart interval, and stops at the first entropy-coded byte; each
 * nextLine() then adds decoded differences to predictions from neighbouring samples. Reading past
 * the end yields zero bits rather than an error, and comparing the bits used with the bits really
 * read exposes it afterwards. The input is kept by pointer, so it must outlive the last
 * nextLine(), which may be called only after begin() returns ok.
 */
#include "lossless_jpeg.h"

#include <climits>

namespace image_utils::ljpeg {
namespace {

// Cannot be mistaken for a difference, as those run from -32767 to 32768.
constexpr int kError = INT_MIN;

int u16(const std::uint8_t* p) {
  return (p[0] << 8) | p[1];
}

}  // namespace

// One segment may carry several tables, each an id byte, 16 counts and then the values. A table is
// stored only once it has been read completely, and replaces an earlier one with the same id.
bool Decoder::readTable(const std::uint8_t* p, std::size_t length) {
  while (length > 0) {
    if (length < 17) return false;
    const int kind = p[0] >> 4, id = p[0] & 15;
    if (kind != 0 || id > 3) return false;  // lossless coding uses the DC tables 0 to 3
    int total = 0;
    for (int l = 1; l <= 16; ++l) total += p[l];
    if (total > 256 || length < 17u + static_cast<std::size_t>(total)) return false;
    Table t;
    // Canonical codes by length (T.81 Annex C), checked to form a prefix code.
    int code = 0, k = 0;
    // Codes of one length are consecutive, and the next length continues from the doubled code.
    // With one code of length 2 and two of length 3, they are 00, 010 and 011; for length 3,
    // minCode is 2, maxCode is 3 and valPtr is 1.
    for (int l = 1; l <= 16; ++l) {
      const int n = p[l];
      if (n == 0) {
        // Every code is greater than -1, so the search in decodeDifference passes over a length
        // that has no codes.
        t.maxCode[l] = -1;
      } else {
        t.valPtr[l] = k;
        t.minCode[l] = code;
        for (int i = 0; i < n; ++i, ++code, ++k) {
          if (code >= (1 << l)) return false;  // more codes than this length can hold
          t.values[k] = p[17 + k];
          if (l <= kFastBits) {
            const int shift = kFastBits - l;
            // A short code fills each lookup slot that begins with its bits, so one look at
            // kFastBits bits finds both its value and its length.
            for (int f = code << shift; f < ((code + 1) << shift); ++f) {
              t.fastValue[f] = t.values[k];
              t.fastLength[f] = static_cast<std::uint8_t>(l);
            }
          }
        }
        t.maxCode[l] = code - 1;
      }
      code <<= 1;
    }
    t.maxCode[17] = INT_MAX;
    t.defined = true;
    _tables[id] = t;
    p += 17 + total;
    length -= 17 + static_cast<std::size_t>(total);
  }
  return true;
}

// Line counters, bit buffer and tables are not reset here, so use a fresh Decoder for each stream.
Result Decoder::begin(const std::uint8_t* data, std::size_t size) {
  _data = data;
  _size = size;
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return Result::damaged;
  std::size_t at = 2;
  bool haveFrame = false;
  int ids[4] = {};
  while (true) {
    // A marker: 0xFF (fill bytes allowed), then its code.
    if (at >= size || data[at] != 0xFF) return Result::damaged;
    while (at < size && data[at] == 0xFF) ++at;
    if (at >= size) return Result::damaged;
    const int marker = data[at++];
    if (marker == 0xD9 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0)
      return Result::damaged;  // no scan, or a marker that has no place here
    if (at + 2 > size) return Result::damaged;
    const std::size_t length = static_cast<std::size_t>(u16(data + at));
    // The length counts its own two bytes. Comparing it with what is left keeps every later read
    // through `p` inside the data, provided it stays below `n`.
    if (length < 2 || length > size - at) return Result::damaged;
    const std::uint8_t* p = data + at + 2;
    const std::size_t n = length - 2;
    // Done before the switch, so that skipped segments need no code and `at` is already the first
    // entropy-coded byte when the scan header is handled.
    at += length;
    switch (marker) {
      case 0xC3: {  // the lossless frame
        if (haveFrame || n < 6) return Result::damaged;
        _frame.precision = p[0];
        _frame.height = u16(p + 1);
        _frame.width = u16(p + 3);
        _frame.components = p[5];
        if (_frame.precision < 2 || _frame.precision > 16 || _frame.width < 1 ||
            _frame.components < 1 || _frame.components > 4 ||
            n < 6 + 3 * static_cast<std::size_t>(_frame.components))
          return Result::damaged;
        if (_frame.height < 1) return Result::unsupported;  // the height comes later (DNL)
        for (int c = 0; c < _frame.components; ++c) {
          ids[c] = p[6 + 3 * c];
          if (p[7 + 3 * c] != 0x11) return Result::unsupported;  // subsampled components
        }
        haveFrame = true;
        break;
      }
      case 0xC0:
      case 0xC1:
      case 0xC2:
      case 0xC5:
      case 0xC6:
      case 0xC7:  // clang-format off
      case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE: case 0xCF:                     // clang-format on
        return Result::unsupported;  // lossy, hierarchical or arithmetic-coded
      case 0xC4:
        if (!readTable(p, n)) return Result::damaged;
        break;
      case 0xDD:
        if (n < 2) return Result::damaged;
        _restartLines = u16(p);  // in samples; turned into lines at the scan
        break;
      case 0xDA: {  // the scan: decoding starts after its header
        if (!haveFrame || n < 1) return Result::damaged;
        const int count = p[0];
        if (count != _frame.components) return Result::unsupported;  // one scan per component
        // One count byte, two bytes per component and three closing bytes. With two components
        // that is 8 bytes, with the predictor at p[5] and the point transform in the low half of
        // p[7].
        if (n < 4 + 2 * static_cast<std::size_t>(count)) return Result::damaged;
        for (int c = 0; c < count; ++c) {
          if (p[1 + 2 * c] != ids[c]) return Result::unsupported;  // another order
          const int table = p[2 + 2 * c] >> 4;
          if (table > 3 || !_tables[table].defined) return Result::damaged;
          _tableOf[c] = table;
        }
        _predictor = p[1 + 2 * count];
        _transform = p[3 + 2 * count] & 15;
        // A transform below the precision keeps the shift for the initial prediction in nextLine
        // from going negative.
        if (_predictor < 1 || _predictor > 7 || _transform >= _frame.precision)
          return Result::damaged;
        // The interval may be given before the frame, so the width is certain only here. An
        // interval of 8192 samples at width 4096 means a restart every 2 lines.
        if (_restartLines) {
          // Restarts come at whole lines in the lossless process.
          if (_restartLines % _frame.width) return Result::unsupported;
          _restartLines /= _frame.width;
        }
        _pos = at;
        const std::size_t line =
            static_cast<std::size_t>(_frame.width) * static_cast<std::size_t>(_frame.components);
        _previous.assign(line, 0);
        _current.assign(line, 0);
        return Result::ok;
      }
      default:
        break;  // application data, comments, tables of other processes
    }
  }
}

// Tops up the bit buffer to at least `bits`. At a marker or the end of the data it supplies zero
// bytes without counting them in _realBits, and _pos stays on the marker for restart() to find.
void Decoder::fill(int bits) {
  while (_count < bits) {
    std::uint8_t byte = 0;
    if (!_atMarker && _pos < _size) {
      if (_data[_pos] != 0xFF) {
        byte = _data[_pos++];
        _realBits += 8;
      } else if (_pos + 1 < _size && _data[_pos + 1] == 0) {
        byte = 0xFF;  // a stuffed 0xFF
        _pos += 2;
        _realBits += 8;
      } else {
        _atMarker = true;  // the entropy-coded data ends here
      }
    }
    _bits = (_bits << 8) | byte;
    _count += 8;
  }
}

int Decoder::decodeDifference(const Table& t) {
  // One fill covers the whole call: a code takes at most 16 bits and the extra bits at most 15.
  fill(32);
  const int look = static_cast<int>((_bits >> (_count - kFastBits)) & ((1 << kFastBits) - 1));
  int length = t.fastLength[look];
  int ssss = 0;
  if (length) {
    ssss = t.fastValue[look];
  } else {
    int code = look;
    length = kFastBits;
    // No short code matched, so the code grows bit by bit until it is no larger than the greatest
    // code of its length.
    while (code > t.maxCode[length]) {
      ++length;
      if (length > 16) return kError;
      code = (code << 1) | static_cast<int>((_bits >> (_count - length)) & 1);
    }
    const int index = t.valPtr[length] + code - t.minCode[length];
    if (index < 0 || index > 255) return kError;
    ssss = t.values[index];
  }
  _count -= length;
  _usedBits += static_cast<std::uint64_t>(length);
  if (ssss == 0) return 0;
  // This category has no extra bits; its one difference is 32768.
  if (ssss == 16) return 32768;
  if (ssss > 16) return kError;
  int v = static_cast<int>((_bits >> (_count - ssss)) & ((1u << ssss) - 1));
  _count -= ssss;
  _usedBits += static_cast<std::uint64_t>(ssss);
  // A leading 0 bit marks a negative difference. With ssss 3, the bits 101 give 5, while 010 is 2
  // and becomes 2 - 7 = -5.
  if (v < (1 << (ssss - 1))) v -= (1 << ssss) - 1;
  return v;
}

bool Decoder::restart() {
  // Must come before the counters are cleared, or an overrun in the finished interval would go
  // unnoticed.
  if (_usedBits > _realBits) return false;
  // The rest of the byte is padding; the marker RST0..7 follows (after fill bytes).
  _bits = 0;
  _count = 0;
  _atMarker = false;
  // fill() never goes past a marker, so the one sought lies at or after _pos. Any of the eight
  // restart codes is accepted; their sequence is not checked.
  while (_pos + 1 < _size) {
    if (_data[_pos] == 0xFF && _data[_pos + 1] >= 0xD0 && _data[_pos + 1] <= 0xD7) {
      _pos += 2;
      _usedBits = _realBits = 0;
      _linesSinceRestart = 0;
      return true;
    }
    ++_pos;
  }
  return false;
}

// `out` must hold width * components samples. On failure it may be partly written and the line
// does not count as decoded.
Result Decoder::nextLine(std::uint16_t* out) {
  if (_line >= _frame.height) return Result::damaged;
  if (_restartLines && _linesSinceRestart == _restartLines && !restart()) return Result::damaged;
  const int width = _frame.width, comps = _frame.components;
  const bool first = _linesSinceRestart == 0;
  // Half the range of the transformed samples: 8192 for 14 bits and no transform.
  const int initial = 1 << (_frame.precision - _transform - 1);
  std::uint16_t* cur = _current.data();
  const std::uint16_t* prev = _previous.data();
  for (int x = 0; x < width; ++x) {
    for (int c = 0; c < comps; ++c) {
      const int i = x * comps + c;
      int predicted;
      // The first line after the start or a restart has no usable line above, so it predicts from
      // the left whatever the predictor. Later lines start from the sample above.
      if (first) {
        predicted = x == 0 ? initial : cur[i - comps];
      } else if (x == 0) {
        predicted = prev[i];
      } else {
        const int a = cur[i - comps], b = prev[i], d = prev[i - comps];
        switch (_predictor) {
          case 1:
            predicted = a;
            break;  // clang-format off
          case 2: predicted = b; break;
          case 3: predicted = d; break;
          case 4: predicted = a + b - d; break;
          case 5: predicted = a + ((b - d) >> 1); break;
          case 6: predicted = b + ((a - d) >> 1); break;
          default: predicted = (a + b) >> 1; break;  // clang-format on
        }
      }
      const int diff = decodeDifference(_tables[_tableOf[c]]);
      if (diff == kError) return Result::damaged;
      // Sums wrap modulo 65536, so a prediction of 10 with a difference of -20 gives 65526. The
      // unshifted value is kept for later predictions; only the output gets the point transform.
      const auto v = static_cast<std::uint16_t>((predicted + diff) & 0xFFFF);
      cur[i] = v;
      out[i] = static_cast<std::uint16_t>((v << _transform) & 0xFFFF);
    }
  }
  if (_usedBits > _realBits) return Result::damaged;  // ran past the end of the data
  // The finished line becomes the one above for the next call, without copying.
  _previous.swap(_current);
  ++_line;
  ++_linesSinceRestart;
  return Result::ok;
}

}  // namespace image_utils::ljpeg
