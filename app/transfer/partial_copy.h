#pragma once

// The file side of one copy in progress: the hidden partial file beside the target, owned open
// (closed when the owner goes, unless handed on to CopyFinisher), the bytes received waiting in
// a block of 128 KiB before one write call, cutting the file to start over, flushing it; and
// the resume record kept beside it (what a later attempt needs to ask for the rest). The
// rename onto the target and the folder's flush are CopyFinisher's (copy_finisher.h).

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace partial_copy {

// ".<name>.telvane-part" / ".<name>.telvane-resume" beside the target; a name too long to carry
// the suffix gets a short hidden name made from its hash.
QString partialPath(const QString& targetPath);
QString resumeRecordPath(const QString& targetPath);
// Removes both, if there.
void remove(const QString& targetPath);

// A path as the system's file calls take it (partial_file.h).
std::string nativePath(const QString& path);
// The system's text for an errno value from those calls.
QString errnoText(int error);

// What is kept beside a partial file to resume it.
struct ResumeRecord {
  QString url;
  qint64 size = -1;    // the listing's
  QString mtime;       // the listing's
  QString validator;   // the ETag, else the Last-Modified
  QString boot;        // partial_file::bootSession() when the partial was written
  qint64 durable = 0;  // bytes of the partial known flushed to the disk

  static std::optional<ResumeRecord> read(const QString& path);
  // Written beside it, then renamed into place: a kill leaves the old or the new one.
  bool write(const QString& path) const;
  // How many bytes of a partial of `partialSize` bytes can be trusted: a killed process loses
  // nothing it wrote, so within the boot that wrote it the whole length holds; after a restart
  // (a crash, a power cut) bytes never flushed may read back as zeros, so only the flushed part.
  qint64 trusted(qint64 partialSize, const QString& currentBoot) const;
};

// The open partial file of one copy.
class PartialFile {
 public:
  // The write call, for tests to inject failures (TransferOptions::write); empty: the system's.
  using WriteCall = std::function<long long(int fd, const void* data, std::size_t size)>;
  explicit PartialFile(WriteCall write = {}) : _write(std::move(write)) {}
  ~PartialFile();  // closes the file if it is still open
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  // Opens (creating it) at `length` bytes: anything beyond is cut. False with errno in *error.
  bool open(const QString& path, qint64 length, int* error);
  bool isOpen() const { return _fd >= 0; }
  // Bytes of the copy: in the file and waiting in the block. After a failed write: in the file.
  qint64 size() const { return _size; }
  // errno of the last failed write (ENOSPC when the system wrote nothing without saying why).
  int writeError() const { return _writeError; }

  // Takes received bytes: into the block, written once it is full (a piece of a block or more
  // goes straight). False when a write failed: the block is dropped.
  bool add(const char* data, std::size_t length);
  // Writes what waits in the block.
  bool writePending();
  // Cuts the file to nothing (a response that starts the file over).
  bool empty(int* error);
  bool flush(int* error);
  bool setModificationTime(qint64 secondsSinceEpoch, int* error);
  // Closes now (what waits in the block is dropped: writePending first to keep it); false when
  // the system reports a late write error.
  bool close();
  // Hands the open descriptor on (CopyFinisher closes it); the object no longer owns it.
  int release();

 private:
  bool writeAll(const char* data, std::size_t length);

  WriteCall _write;
  int _fd = -1;
  qint64 _size = 0;
  qint64 _writtenBack = 0;  // bytes handed to the disk's writeback (startWriteback)
  static constexpr qint64 kWritebackStep = 8 << 20;
  int _writeError = 0;
  std::vector<char> _block;  // received, not yet written (kWriteBlock at most)
};

}  // namespace partial_copy
