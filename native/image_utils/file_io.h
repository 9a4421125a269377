#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

// A whole file mapped read-only into memory, so that its bytes are read straight from the page
// cache: no copy and no new memory to fill. Only a file whose every page is already in the page
// cache is mapped: a mapped page that has to come from the disk, and fails there (a card pulled
// out, a bad sector), would stop the process (SIGBUS) where a read reports an error; and a file
// that is not cached costs the disk's time anyway, next to which the read's copy is nothing.
// Where there is no mapping (Windows, an empty or uncached file, a failure) `data()` is null and
// the caller reads the file instead. The file must not shrink while mapped (another program
// truncating it): reading a page past its new end would stop the process.
class MappedFile {
 public:
  MappedFile() = default;
  explicit MappedFile(const std::filesystem::path& path) {
#ifndef _WIN32
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      void* p =
          ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED) {
        const auto size = static_cast<std::size_t>(st.st_size);
        if (resident(p, size)) {
          _data = static_cast<const unsigned char*>(p);
          _size = size;
        } else {
          ::munmap(p, size);
        }
      }
    }
    ::close(fd);
#else
    (void)path;
#endif
  }
  ~MappedFile() {
#ifndef _WIN32
    if (_data) ::munmap(const_cast<unsigned char*>(_data), _size);
#endif
  }
  MappedFile(MappedFile&& other) noexcept
      : _data(std::exchange(other._data, nullptr)), _size(std::exchange(other._size, 0)) {}
  MappedFile& operator=(MappedFile&& other) noexcept {
    std::swap(_data, other._data);
    std::swap(_size, other._size);
    return *this;
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const unsigned char* data() const {
    return _data;
  }
  std::size_t size() const {
    return _size;
  }

 private:
#ifndef _WIN32
  // Whether every page of the mapping [p, p + size) is in the page cache.
  static bool resident(void* p, std::size_t size) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> pages((size + page - 1) / page);
    if (::mincore(p, size, pages.data()) != 0) return false;
    return std::all_of(pages.begin(), pages.end(), [](unsigned char v) { return (v & 1) != 0; });
  }
#endif

  const unsigned char* _data = nullptr;
  std::size_t _size = 0;
};

}  // namespace image_utils
