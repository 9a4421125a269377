/*
 * Turns a picture into a lossless JPEG stream by running over its samples twice. The first walk
 * counts the size categories of the prediction differences, and these counts give the Huffman code
 * lengths and then the canonical codes. After the headers, the second walk codes the same
 * differences through a bit writer that appends to the output vector. Both walks must yield
 * identical differences, or a category could be coded with a table built for other data.
 */
#include "lossless_jpeg_encoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <queue>

namespace test_ljpeg {
namespace {

constexpr int kSymbols = 17;  // difference categories 0 to 16

struct Code {
  std::uint16_t bits = 0;
  int length = 0;
};

class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : _out(out) {}
  // Writes the low `length` bits, highest first. Bits above them are ignored, which lets a caller
  // pass a negative number's two's complement form.
  void put(std::uint32_t value, int length) {
    for (int i = length - 1; i >= 0; --i) {
      _acc = static_cast<std::uint8_t>((_acc << 1) | ((value >> i) & 1));
      if (++_have == 8) emit();
    }
  }
  // Pads the last byte with ones, as T.81 asks before a marker.
  void flush() {
    while (_have) put(1, 1);
  }

 private:
  void emit() {
    _out.push_back(_acc);
    if (_acc == 0xFF) _out.push_back(0);  // byte stuffing
    _acc = 0;
    _have = 0;
  }
  // The caller's own vector, to which markers are also appended directly; that is in order only
  // after flush() has emptied `_acc`.
  std::vector<std::uint8_t>& _out;
  std::uint8_t _acc = 0;
  int _have = 0;
};

// The number of bits in the magnitude: 0 gives 0, 5 (binary 101) gives 3, and -5 also gives 3.
int category(int diff) {
  if (diff == -32768) return 16;
  int magnitude = std::abs(diff), n = 0;
  while (magnitude) {
    ++n;
    magnitude >>= 1;
  }
  return n;
}

// The prediction of T.81's Table H.1 for sample `i` of a line.
int predict(const std::vector<int>& cur, const std::vector<int>& prev, int i, int comps, int x,
            bool firstLine, const Options& o) {
  // The left neighbour of the same component lies `comps` back. With 16 bits and no point
  // transform the first prediction is 32768.
  if (firstLine) return x == 0 ? 1 << (o.precision - o.pointTransform - 1) : cur[i - comps];
  if (x == 0) return prev[i];
  const int a = cur[i - comps], b = prev[i], c = prev[i - comps];
  switch (o.predictor) {
    case 1:
      return a;  // clang-format off
    case 2: return b;
    case 3: return c;
    case 4: return a + b - c;
    case 5: return a + ((b - c) >> 1);
    case 6: return b + ((a - c) >> 1);
    default: return (a + b) >> 1;  // clang-format on
  }
}

// Every line's differences, in coding order, with each restart's first line marked.
template <typename Visit>
void walk(const std::vector<std::uint16_t>& samples, const Options& o, Visit visit) {
  const int comps = o.components, line = o.width * comps;
  std::vector<int> prev(static_cast<std::size_t>(line)), cur(prev.size());
  for (int y = 0; y < o.height; ++y) {
    const bool first = o.restartLines ? y % o.restartLines == 0 : y == 0;
    for (int x = 0; x < o.width; ++x) {
      for (int c = 0; c < comps; ++c) {
        const int i = x * comps + c;
        cur[static_cast<std::size_t>(i)] =
            samples[static_cast<std::size_t>(y) * line + i] >> o.pointTransform;
        const int p = predict(cur, prev, i, comps, x, first, o);
        // Differences are taken modulo 65536 and brought into -32768 to 32767: sample 65535
        // predicted as 0 gives -1, and adding that modulo 65536 restores 65535.
        int diff = (cur[static_cast<std::size_t>(i)] - p) & 0xFFFF;
        if (diff >= 32768) diff -= 65536;
        visit(y, first && x == 0 && c == 0, diff);
      }
    }
    prev.swap(cur);
  }
}

// Code lengths from the counts (Huffman's construction; every category gets a code, and one
// spare leaf keeps the all-ones code unused, as T.81 asks).
std::array<int, kSymbols> codeLengths(const std::array<long, kSymbols>& counts) {
  struct Node {
    long weight;
    std::vector<int> symbols;
  };
  const auto heavier = [](const Node& a, const Node& b) { return a.weight > b.weight; };
  std::priority_queue<Node, std::vector<Node>, decltype(heavier)> queue(heavier);
  // The added 1 keeps unseen categories in the tree, above the spare leaf's weight of 0, so the
  // spare is merged first and ends at the greatest depth.
  for (int s = 0; s < kSymbols; ++s) queue.push(Node{counts[s] + 1, {s}});
  queue.push(Node{0, {kSymbols}});  // the spare leaf
  std::array<int, kSymbols + 1> lengths{};
  while (queue.size() > 1) {
    Node a = queue.top();
    queue.pop();
    Node b = queue.top();
    queue.pop();
    // A merge puts all symbols beneath it one level deeper, so their codes grow by one bit.
    for (int s : a.symbols) ++lengths[static_cast<std::size_t>(s)];
    for (int s : b.symbols) ++lengths[static_cast<std::size_t>(s)];
    a.symbols.insert(a.symbols.end(), b.symbols.begin(), b.symbols.end());
    queue.push(Node{a.weight + b.weight, a.symbols});
  }
  std::array<int, kSymbols> out{};
  // Eighteen leaves can reach depth 17, but a DHT segment counts lengths 1 to 16 only.
  for (int s = 0; s < kSymbols; ++s) out[s] = std::min(lengths[static_cast<std::size_t>(s)], 16);
  return out;
}

void put16(std::vector<std::uint8_t>& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

}  // namespace

std::vector<std::uint8_t> encode(const std::vector<std::uint16_t>& samples, const Options& o) {
  std::array<long, kSymbols> counts{};
  walk(samples, o,
       [&](int, bool, int diff) { ++counts[static_cast<std::size_t>(category(diff))]; });
  std::array<int, kSymbols> lengths = codeLengths(counts);
  // Kraft's sum may exceed 1 only if a length was capped at 16: then all take 5 bits.
  double kraft = 0;
  for (int l : lengths) kraft += 1.0 / (1 << l);
  // An uncapped tree reaches at most 1 - 1/65536, with the spare leaf at depth 16, and passes.
  // Seventeen 5-bit codes use 17 of 32 values, so all-ones stays free.
  if (kraft > 1.0 - 1.0 / 65536) lengths.fill(5);

  // Canonical codes, shortest first (T.81 Annex C), symbols of equal length in value order.
  std::array<int, kSymbols> order{};
  for (int s = 0; s < kSymbols; ++s) order[static_cast<std::size_t>(s)] = s;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return lengths[static_cast<std::size_t>(a)] < lengths[static_cast<std::size_t>(b)];
  });
  std::array<Code, kSymbols> codes{};
  int code = 0, length = lengths[static_cast<std::size_t>(order[0])];
  for (int s : order) {
    const int l = lengths[static_cast<std::size_t>(s)];
    // Lengths 2, 2, 3 give 00, 01, then 10 shifted to 100.
    code <<= l - length;
    length = l;
    codes[static_cast<std::size_t>(s)] = Code{static_cast<std::uint16_t>(code), l};
    ++code;
  }

  std::vector<std::uint8_t> out{0xFF, 0xD8};
  // SOF3.
  out.insert(out.end(), {0xFF, 0xC3});
  put16(out, 8 + 3 * o.components);
  out.push_back(static_cast<std::uint8_t>(o.precision));
  put16(out, o.height);
  put16(out, o.width);
  out.push_back(static_cast<std::uint8_t>(o.components));
  for (int c = 0; c < o.components; ++c) out.insert(out.end(), {std::uint8_t(c + 1), 0x11, 0});
  // DHT: table 0 for every component.
  out.insert(out.end(), {0xFF, 0xC4});
  put16(out, 2 + 1 + 16 + kSymbols);
  out.push_back(0x00);
  for (int l = 1; l <= 16; ++l)
    out.push_back(static_cast<std::uint8_t>(std::count(lengths.begin(), lengths.end(), l)));
  // Must be the order in which the codes were assigned, since a decoder rebuilds them from the
  // counts and this list.
  for (int s : order) out.push_back(static_cast<std::uint8_t>(s));
  if (o.restartLines) {
    out.insert(out.end(), {0xFF, 0xDD});
    put16(out, 4);
    // The interval counts MCUs, here one sample of each component, so a line holds `width` of
    // them. The product must fit in 16 bits.
    put16(out, o.restartLines * o.width);
  }
  // SOS.
  out.insert(out.end(), {0xFF, 0xDA});
  put16(out, 6 + 2 * o.components);
  out.push_back(static_cast<std::uint8_t>(o.components));
  for (int c = 0; c < o.components; ++c) out.insert(out.end(), {std::uint8_t(c + 1), 0x00});
  out.push_back(static_cast<std::uint8_t>(o.predictor));
  out.push_back(0);
  out.push_back(static_cast<std::uint8_t>(o.pointTransform));

  BitWriter bits(out);
  int restarts = 0;
  walk(samples, o, [&](int y, bool restartHere, int diff) {
    if (restartHere && y > 0) {
      // Pending bits must go out before the marker, whose 0xFF is appended directly to escape byte
      // stuffing.
      bits.flush();
      out.push_back(0xFF);
      // Numbers cycle through 0xD0 to 0xD7; the ninth marker is 0xD0 again.
      out.push_back(static_cast<std::uint8_t>(0xD0 + (restarts++ & 7)));
    }
    const int s = category(diff);
    bits.put(codes[static_cast<std::size_t>(s)].bits, codes[static_cast<std::size_t>(s)].length);
    // Categories 0 and 16 stand for a single value and need no extra bits. In category 2, 3 is
    // written as 11, while -3 becomes -4, whose low two bits are 00.
    if (s > 0 && s < 16) bits.put(static_cast<std::uint32_t>(diff < 0 ? diff - 1 : diff), s);
  });
  bits.flush();
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

}  // namespace test_ljpeg
