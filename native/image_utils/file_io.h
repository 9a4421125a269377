#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace image_utils {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` with an fopen mode ("rb", "wb"); on Windows through the wide-character API, so
// any name works.
inline FilePtr openFile(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  wchar_t wide[8] = {};
  for (int i = 0; i < 7 && mode[i]; ++i) wide[i] = static_cast<wchar_t>(mode[i]);
  return FilePtr(_wfopen(path.c_str(), wide));
#else
  return FilePtr(std::fopen(path.c_str(), mode));
#endif
}

// Moves to an absolute position past 2 GB too.
inline bool seekTo(std::FILE* f, std::uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(f, static_cast<long long>(offset), SEEK_SET) == 0;
#else
  return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

}  // namespace image_utils
