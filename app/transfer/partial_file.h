#pragma once

// Qt-free: the Windows implementation (transfer/win/partial_file_win.cpp) compiles with the MinGW
// cross compiler; the POSIX one is transfer/linux/partial_file_posix.cpp.
//
// The file calls of a copy in progress, on a C runtime file descriptor (POSIX open() on Linux,
// _wopen() on Windows), so every byte written goes straight to the system: a killed process
// loses nothing it wrote. Paths are UTF-8 on Windows and in the file system's encoding elsewhere.
// Failures return false (or -1) with an errno value in *error (Windows API errors are mapped:
// a full disk is ENOSPC).

#include <cstddef>
#include <cstdint>
#include <string>

namespace partial_file {

// Opens `path` for writing (created when missing), cut or extended to `length` bytes, positioned
// at its end. Returns the descriptor, or -1.
int open(const std::string& path, std::int64_t length, int* error);
// Writes up to `size` bytes at the position; the count written, or -1.
std::int64_t write(int fd, const void* data, std::size_t size, int* error);
// Cuts the file to `length` bytes and moves the position there.
bool resize(int fd, std::int64_t length, int* error);
// Flushes the file's bytes to the disk (fsync, FlushFileBuffers).
bool flush(int fd, int* error);
// Flushes everything written to `fd`'s file system (syncfs): one call makes the data of many
// files durable. Its error covers every file written there since `fd` was opened (Linux 5.8 or
// later reports writeback errors). ENOSYS where the system has no such call (Windows): flush
// each file instead.
bool flushFileSystem(int fd, int* error);
// Starts writing `length` bytes from `offset` to the disk without waiting (sync_file_range), so
// that a large file's final flush has little left to do; nothing where the system cannot.
void startWriteback(int fd, std::int64_t offset, std::int64_t length);
// Names `fd`'s file system (the same number for files on the same one).
std::uint64_t fileSystemOf(int fd);
// Sets the file's modification time (seconds since the epoch, UTC).
bool setModificationTime(int fd, std::int64_t secondsSinceEpoch, int* error);
// Closes the descriptor; false when the system reports an error (a write it failed late).
bool close(int fd, int* error = nullptr);
// Makes the names in `folder` durable (a rename into it survives a power cut).
bool flushFolder(const std::string& folder, int* error);

// Renames `from` onto `to`, replacing `to` at once when it exists.
bool replace(const std::string& from, const std::string& to, int* error);
// Bytes the current user may still write in the folder; -1 when unknown.
std::int64_t freeBytes(const std::string& folder);

// Names the system's current boot: the same text until the machine restarts, then another.
// Bytes written but not flushed survive a killed process, not a restart (a crash, a power cut):
// within one boot a partial file's whole length can be trusted, across boots only what was
// flushed. Empty when the system does not tell.
std::string bootSession();

}  // namespace partial_file
