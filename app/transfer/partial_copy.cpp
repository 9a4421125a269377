#include "transfer/partial_copy.h"

#include "transfer/partial_file.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace partial_copy {

namespace {
// Body bytes are written in blocks of this size: libcurl hands them over in pieces of 16 KiB,
// and a write call per piece cost a tenth of a fast copy's time. What waits in the block is
// lost if the process is killed (like what waits in the socket) and is fetched again.
constexpr std::size_t kWriteBlock = 128 * 1024;

// ".<name><suffix>" beside the target; for a name too long to carry the suffix (and the ".new"
// of a resume record being replaced) within a file name's 255 bytes, a short hidden name made
// from its hash: ".telvane-<40 hex digits><suffix>".
QString hiddenPath(const QString& targetPath, const char* suffix) {
  const QFileInfo info(targetPath);
  const QString name = info.fileName();
  const QString suffixText = QString::fromLatin1(suffix);
  if (QFile::encodeName(name).size() + suffixText.size() + 5 <= 255)
    return info.absolutePath() + QStringLiteral("/.") + name + suffixText;
  const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1);
  return info.absolutePath() + QStringLiteral("/.telvane-") + QString::fromLatin1(hash.toHex()) +
         suffixText;
}
}  // namespace

QString partialPath(const QString& targetPath) {
  return hiddenPath(targetPath, ".telvane-part");
}

QString resumeRecordPath(const QString& targetPath) {
  return hiddenPath(targetPath, ".telvane-resume");
}

void remove(const QString& targetPath) {
  QFile::remove(partialPath(targetPath));
  QFile::remove(resumeRecordPath(targetPath));
}

std::string nativePath(const QString& path) {
#ifdef Q_OS_WIN
  return path.toStdString();  // UTF-8
#else
  return QFile::encodeName(path).toStdString();
#endif
}

QString errnoText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

// ---- the resume record ----

std::optional<ResumeRecord> ResumeRecord::read(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QJsonObject o = QJsonDocument::fromJson(file.read(64 * 1024)).object();
  if (o.isEmpty()) return std::nullopt;
  return ResumeRecord{o.value(QStringLiteral("url")).toString(),
                      static_cast<qint64>(o.value(QStringLiteral("size")).toDouble(-1)),
                      o.value(QStringLiteral("mtime")).toString(),
                      o.value(QStringLiteral("validator")).toString(),
                      o.value(QStringLiteral("boot")).toString(),
                      static_cast<qint64>(o.value(QStringLiteral("durable")).toDouble(0))};
}

bool ResumeRecord::write(const QString& path) const {
  const QJsonObject o{
      {QStringLiteral("url"), url},     {QStringLiteral("size"), static_cast<double>(size)},
      {QStringLiteral("mtime"), mtime}, {QStringLiteral("validator"), validator},
      {QStringLiteral("boot"), boot},   {QStringLiteral("durable"), static_cast<double>(durable)}};
  const QString temporary = path + QStringLiteral(".new");
  QFile file(temporary);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  file.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
  file.close();
  int error = 0;
  return partial_file::replace(nativePath(temporary), nativePath(path), &error);
}

qint64 ResumeRecord::trusted(qint64 partialSize, const QString& currentBoot) const {
  if (!currentBoot.isEmpty() && boot == currentBoot) return partialSize;
  return std::min(partialSize, durable);
}

// ---- the partial file ----

PartialFile::~PartialFile() {
  if (_fd >= 0) partial_file::close(_fd);
}

bool PartialFile::open(const QString& path, qint64 length, int* error) {
  _fd = partial_file::open(nativePath(path), length, error);
  _size = length;
  _writtenBack = length;
  return _fd >= 0;
}

bool PartialFile::add(const char* data, std::size_t length) {
  if (_block.size() + length > kWriteBlock && !writePending()) return false;
  if (_block.empty() && length >= kWriteBlock) return writeAll(data, length);
  _block.insert(_block.end(), data, data + length);
  _size += static_cast<qint64>(length);
  return true;
}

bool PartialFile::writePending() {
  if (_block.empty() || _fd < 0) return true;
  // The block's bytes are counted in _size already.
  _size -= static_cast<qint64>(_block.size());
  const bool ok = writeAll(_block.data(), _block.size());
  _block.clear();
  return ok;
}

// Adds what reached the file to _size.
bool PartialFile::writeAll(const char* data, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    int error = 0;
    long long n = 0;
    if (_write) {
      n = _write(_fd, data + done, length - done);
      error = errno;
      if (n < 0 && error == EINTR) continue;
    } else {
      n = partial_file::write(_fd, data + done, length - done, &error);
    }
    if (n <= 0) {
      _writeError = n < 0 ? error : ENOSPC;
      _size += static_cast<qint64>(done);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  _size += static_cast<qint64>(done);
  // A large file goes to the disk while it streams: its flush at the end is short.
  if (_size - _writtenBack >= kWritebackStep) {
    partial_file::startWriteback(_fd, _writtenBack, _size - _writtenBack);
    _writtenBack = _size;
  }
  return true;
}

bool PartialFile::empty(int* error) {
  _block.clear();
  if (!partial_file::resize(_fd, 0, error)) return false;
  _size = 0;
  _writtenBack = 0;
  return true;
}

bool PartialFile::flush(int* error) {
  return partial_file::flush(_fd, error);
}

bool PartialFile::setModificationTime(qint64 secondsSinceEpoch, int* error) {
  return partial_file::setModificationTime(_fd, secondsSinceEpoch, error);
}

bool PartialFile::close() {
  if (_fd < 0) return true;
  return partial_file::close(std::exchange(_fd, -1));
}

int PartialFile::release() {
  return std::exchange(_fd, -1);
}

}  // namespace partial_copy
