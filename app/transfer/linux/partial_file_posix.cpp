/*
 * Wraps the Linux file calls that a copy in progress needs: a descriptor is opened at a given
 * length, written in sequence, flushed, and the finished file renamed onto its target. No state is
 * kept here. The write position lives in the descriptor, so opening and resizing both leave it at
 * the end of the kept bytes.
 */
#include "transfer/partial_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

namespace partial_file {

int open(const std::string& path, std::int64_t length, int* error) {
  // From zero (the usual case): O_TRUNC empties an existing file and costs nothing on a new one.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (length == 0 ? O_TRUNC : 0), 0644);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  // Opening a 900-byte file at length 500 drops the last 400 bytes and puts the next write at 500.
  if (length > 0 && !resize(fd, length, error)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::int64_t write(int fd, const void* data, std::size_t size, int* error) {
  ssize_t n = 0;
  // EINTR means a signal came before any byte was written, so repeating loses nothing. A short
  // count goes back to the caller, which must write the rest.
  do {
    n = ::write(fd, data, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) *error = errno;
  return n;
}

bool resize(int fd, std::int64_t length, int* error) {
  // ftruncate leaves the position alone: without the seek, writing after a cut to 0 would leave a
  // gap of zeros in front.
  if (::ftruncate(fd, static_cast<off_t>(length)) != 0 ||
      ::lseek(fd, static_cast<off_t>(length), SEEK_SET) < 0) {
    *error = errno;
    return false;
  }
  return true;
}

bool flush(int fd, int* error) {
  if (::fdatasync(fd) == 0) return true;
  *error = errno;
  return false;
}

bool flushFileSystem(int fd, int* error) {
  if (::syncfs(fd) == 0) return true;
  *error = errno;
  return false;
}

void startWriteback(int fd, std::int64_t offset, std::int64_t length) {
  ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length),
                    SYNC_FILE_RANGE_WRITE);  // a hint: an error shows at the flush
}

std::uint64_t fileSystemOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_dev) : 0;
}

bool setModificationTime(int fd, std::int64_t secondsSinceEpoch, int* error) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(secondsSinceEpoch), 0}};
  if (::futimens(fd, times) == 0) return true;
  *error = errno;
  return false;
}

bool close(int fd, int* error) {
  if (fd < 0) return true;
  if (::close(fd) == 0) return true;
  if (error) *error = errno;
  return false;
}

bool flushFolder(const std::string& folder, int* error) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return false;
  }
  const bool ok = ::fsync(fd) == 0;
  // errno is saved before close, which may overwrite it.
  if (!ok) *error = errno;
  ::close(fd);
  return ok;
}

bool replace(const std::string& from, const std::string& to, int* error) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  *error = errno;
  return false;
}

std::int64_t freeBytes(const std::string& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return -1;
  return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

std::string bootSession() {
  // A random identifier the kernel draws at every boot.
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  // Stays empty when the file can't be read; ResumeRecord::trusted then counts only the flushed
  // bytes.
  std::string id;
  std::getline(in, id);
  return id;
}

}  // namespace partial_file
