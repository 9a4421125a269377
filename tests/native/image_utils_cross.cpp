// The RAW library's portable build on both sides: this program is built for Linux and, with
// MinGW, for Windows (run under Wine by scripts/checks/wine.sh). Qt-free.
//   image_utils_cross fixtures DIR           (Linux) writes the fixture DNGs into DIR
//   image_utils_cross convert LIBRARY IN OUT  loads LIBRARY, converts every DNG in IN into OUT
//                                             through demosaic_start, and checks that failures
//                                             come with their reasons
//   image_utils_cross compare A B            (Linux) the outputs of two runs agree: TIFF and DNG
//                                             byte for byte except samples one step apart, PNG
//                                             byte for byte where its TIFF is
// Exit status 0 when everything holds; each problem is printed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>

#include "dng_fixture.h"
#endif

namespace fs = std::filesystem;

namespace {

using DemosaicStart = int (*)(const char*, const char*, int);
using LastError = const char* (*)();

int problems = 0;

void problem(const std::string& text) {
  std::printf("PROBLEM: %s\n", text.c_str());
  ++problems;
}

std::string utf8(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

std::vector<fs::path> filesIn(const fs::path& dir, const std::string& extension) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == extension) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

#ifndef _WIN32
std::vector<unsigned char> bytesOf(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
}

int writeFixtures(const fs::path& dir) {
  using dng_fixture::Layout;
  const std::pair<const char*, Layout> fixtures[] = {
      {"plain16", Layout{}},
      {"packed12_be", Layout{.bits = 12, .big = true}},
      {"packed14_tiles", Layout{.bits = 14, .tiles = true}},
      {"active_area_bggr", Layout{.activeArea = true, .blackGrid = true, .pattern = "BGGR"}},
      {"linearized_subifd", Layout{.bits = 12, .subIfd = true, .linearize = true}},
      {"lj_tiles", Layout{.tiles = true, .compression = 7}},
      {"lj_tiles_2comp_p6",
       Layout{.bits = 14, .tiles = true, .compression = 7, .jpegComponents = 2, .predictor = 6}},
      {"lj_strips_restarts",
       Layout{.compression = 7, .jpegRowsPerLine = 2, .predictor = 7, .restartLines = 3}},
      {"deflate_tiles_diff", Layout{.bits = 12, .tiles = true, .compression = 8, .predictor = 2}},
      {"deflate_strips", Layout{.big = true, .compression = 8, .width = 157, .height = 93}},
  };
  fs::create_directories(dir);
  for (const auto& [name, layout] : fixtures)
    if (!dng_fixture::write(utf8(dir / (std::string(name) + ".dng")), layout))
      problem(std::string("cannot write ") + name);
  // Cut short: a lossless JPEG file without its last third.
  const auto whole = bytesOf(dir / "lj_tiles.dng");
  std::ofstream(dir / "cut.bad", std::ios::binary)
      .write(reinterpret_cast<const char*>(whole.data()),
             static_cast<std::streamsize>(whole.size() * 2 / 3));
  return problems ? 1 : 0;
}

// Samples of two 16-bit little-endian TIFF files (our writer: image data from byte 8) one step
// apart at most; the number of samples that differ, or -1 when anything else differs.
long compareSamples(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  if (a.size() != b.size()) return -1;
  long differing = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    const std::size_t at = i & ~std::size_t{1};
    if (at < 8 || at + 1 >= a.size()) return -1;
    const int va = a[at] | (a[at + 1] << 8), vb = b[at] | (b[at + 1] << 8);
    if (std::abs(va - vb) > 1) return -1;
    ++differing;
    i = at + 1;
  }
  return differing;
}

int compare(const fs::path& a, const fs::path& b) {
  int compared = 0;
  for (const char* ext : {".tiff", ".dng"}) {
    for (const fs::path& fa : filesIn(a, ext)) {
      const fs::path fb = b / fa.filename();
      const long d = compareSamples(bytesOf(fa), bytesOf(fb));
      ++compared;
      if (d < 0) {
        problem(utf8(fa.filename()) + ": the outputs differ beyond one step in a sample");
      } else if (d > 0) {
        std::printf("%s: %ld samples one step apart\n", utf8(fa.filename()).c_str(), d);
      }
      const fs::path png = fs::path(fa).replace_extension(".png");
      if (ext == std::string(".tiff") && d == 0 && fs::exists(png)) {
        ++compared;
        if (bytesOf(png) != bytesOf(b / png.filename()))
          problem(utf8(png.filename()) + ": PNG differs where its TIFF is the same");
      }
    }
  }
  for (const fs::path& fb : filesIn(b, ".tiff"))
    if (!fs::exists(a / fb.filename())) problem(utf8(fb.filename()) + ": only in " + utf8(b));
  if (compared == 0) problem("nothing to compare");
  std::printf("compared %d outputs\n", compared);
  return problems ? 1 : 0;
}
#endif

// Checks that a failing call returns `code` and a reason holding `words`.
void expectFailure(DemosaicStart start, LastError lastError, const fs::path& in,
                   const fs::path& out, int code, const char* words) {
  const int rc = start(utf8(in).c_str(), utf8(out).c_str(), 1);
  const std::string why = lastError();
  std::printf("%s -> %s: %d, %s\n", utf8(in.filename()).c_str(), utf8(out.filename()).c_str(), rc,
              why.c_str());
  if (rc != code || why.find(words) == std::string::npos)
    problem("expected " + std::to_string(code) + " and a reason with \"" + words + "\"");
  if (fs::exists(out)) problem(utf8(out) + " was written");
}

int convert(const fs::path& library, const fs::path& in, const fs::path& out) {
#ifdef _WIN32
  HMODULE lib = ::LoadLibraryW(library.c_str());
  const auto symbol = [lib](const char* name) {
    return lib ? reinterpret_cast<void*>(::GetProcAddress(lib, name)) : nullptr;
  };
#else
  void* lib = ::dlopen(library.c_str(), RTLD_NOW);
  const auto symbol = [lib](const char* name) { return lib ? ::dlsym(lib, name) : nullptr; };
#endif
  const auto start = reinterpret_cast<DemosaicStart>(symbol("demosaic_start"));
  const auto lastError = reinterpret_cast<LastError>(symbol("demosaic_last_error"));
  if (!start || !lastError) {
    problem("cannot load demosaic_start and demosaic_last_error from " + utf8(library));
    return 1;
  }
  fs::create_directories(out);
  const std::vector<fs::path> inputs = filesIn(in, ".dng");
  if (inputs.empty()) problem("no DNG in " + utf8(in));
  for (const fs::path& dng : inputs) {
    const std::string stem = utf8(dng.stem());
    const std::pair<std::string, int> outputs[] = {{stem + "_linear.tiff", 0},
                                                   {stem + "_isp.tiff", 1},
                                                   {stem + "_isp.png", 1},
                                                   {stem + "_linear.dng", 0}};
    for (const auto& [name, flag] : outputs) {
      const int rc = start(utf8(dng).c_str(), utf8(out / name).c_str(), flag);
      if (rc != 0)
        problem(name + ": demosaic_start answered " + std::to_string(rc) + ", " + lastError());
      else if (*lastError())
        problem(name + ": a reason after a success");
    }
    std::printf("%s converted\n", stem.c_str());
  }
  // Failures say why.
  const fs::path any = inputs.empty() ? in / "none.dng" : inputs.front();
  expectFailure(start, lastError, in / "cut.bad", out / "cut.tiff", 2, "cut short");
  expectFailure(start, lastError, in / "missing.dng", out / "missing.tiff", 2, "cannot be opened");
  expectFailure(start, lastError, any, out / "nowhere" / "a.tiff", 4, "does not exist");
  expectFailure(start, lastError, any, out / "a.bmp", 1, "no known format");
  return problems ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "convert" && argc == 5) return convert(argv[2], argv[3], argv[4]);
#ifndef _WIN32
  if (mode == "fixtures" && argc == 3) return writeFixtures(argv[2]);
  if (mode == "compare" && argc == 4) return compare(argv[2], argv[3]);
#endif
  std::fprintf(stderr,
               "usage: image_utils_cross fixtures DIR | convert LIBRARY IN OUT | "
               "compare A B\n");
  return 2;
}
