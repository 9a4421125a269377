/*
 * Gives a partial file its life on disk through the Windows C runtime and Win32 calls. A file is
 * opened at a chosen length, written in sequence, flushed, dated, closed and then moved over its
 * final name. Functions that can fail return false or -1 and put an errno value in the caller's
 * `error`, with Win32 codes mapped to errno first. No state is kept between calls.
 */
#include "transfer/partial_file.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <ctime>

namespace partial_file {
namespace {

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  // The length was passed explicitly, so `n` counts no terminator; the string adds its own.
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// The errno value closest to the last Windows API error.
int lastError() {
  switch (GetLastError()) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    default:
      return EIO;
  }
}

}  // namespace

// Without _O_TRUNC the bytes already there survive. With 900 bytes on disk and a `length` of 600,
// the first 600 stay and the next write lands at offset 600. The caller owns the descriptor only
// on success.
int open(const std::string& path, std::int64_t length, int* error) {
  const int fd = ::_wopen(wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                          _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  if (!resize(fd, length, error)) {
    ::_close(fd);
    return -1;
  }
  return fd;
}

std::int64_t write(int fd, const void* data, std::size_t size, int* error) {
  // _write takes a 32-bit count, so a larger buffer is written only in part; the caller must go on
  // from the returned count.
  const unsigned int chunk = size > INT_MAX ? INT_MAX : static_cast<unsigned int>(size);
  const int n = ::_write(fd, data, chunk);
  if (n < 0) *error = errno;
  return n;
}

bool resize(int fd, std::int64_t length, int* error) {
  if (const errno_t e = ::_chsize_s(fd, length); e != 0) {
    *error = e;
    return false;
  }
  // Changing the size does not place the file pointer, so it is moved to the new end for write()
  // to append.
  if (::_lseeki64(fd, length, SEEK_SET) < 0) {
    *error = errno;
    return false;
  }
  return true;
}

bool flush(int fd, int* error) {
  if (::_commit(fd) == 0) return true;
  *error = errno;
  return false;
}

bool flushFileSystem(int, int* error) {
  *error = ENOSYS;  // FlushFileBuffers on a volume needs administrator rights: per file instead
  return false;
}

void startWriteback(int, std::int64_t, std::int64_t) {}

std::uint64_t fileSystemOf(int) {
  return 0;
}

bool setModificationTime(int fd, std::int64_t secondsSinceEpoch, int* error) {
  // FILETIME counts 100 ns steps from 1601-01-01.
  const ULONGLONG ticks =
      (static_cast<ULONGLONG>(secondsSinceEpoch) + 11644473600ULL) * 10000000ULL;
  // Second 0 of the Unix epoch gives 116444736000000000 ticks, too wide for one DWORD, hence the
  // two halves.
  FILETIME time{static_cast<DWORD>(ticks & 0xffffffffULL), static_cast<DWORD>(ticks >> 32)};
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle != INVALID_HANDLE_VALUE && SetFileTime(handle, nullptr, nullptr, &time)) return true;
  *error = lastError();
  return false;
}

// A negative descriptor counts as closed, and `error` may be null here.
bool close(int fd, int* error) {
  if (fd < 0) return true;
  if (::_close(fd) == 0) return true;
  if (error) *error = errno;
  return false;
}

// MoveFileExW with MOVEFILE_WRITE_THROUGH returns once the rename is on the disk.
bool flushFolder(const std::string&, int*) {
  return true;
}

// Without MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of becoming a copy.
bool replace(const std::string& from, const std::string& to, int* error) {
  if (MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  *error = lastError();
  return false;
}

// Counts what the calling user may use, which a quota can make less than the volume's free space;
// -1 when the query fails.
std::int64_t freeBytes(const std::string& folder) {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(wide(folder).c_str(), &available, nullptr, nullptr)) return -1;
  return static_cast<std::int64_t>(available.QuadPart);
}

std::string bootSession() {
  // Windows names no boot: the time it started, to the minute, stands in. Near a minute's edge
  // two calls may disagree; that only makes a resume trust what was flushed.
  const std::int64_t up = static_cast<std::int64_t>(GetTickCount64() / 1000);
  // At clock second 1000000 with 4000 seconds up, the start is 996000 and the result "boot-16600".
  const std::int64_t started = static_cast<std::int64_t>(std::time(nullptr)) - up;
  return "boot-" + std::to_string(started / 60);
}

}  // namespace partial_file
