#include "transfer/copy_finisher.h"

#include "transfer/partial_copy.h"
#include "transfer/partial_file.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <set>

namespace {
using partial_copy::errnoText;
using partial_copy::nativePath;

void finishOne(CopyFinisher::Job& job) {
  int error = 0;
  if (!job.flushed && !partial_file::flush(job.fd, &error)) {
    partial_file::close(job.fd);
    job.error = QStringLiteral("the copy could not be flushed to disk: ") + errnoText(error);
    return;
  }
  if (!partial_file::close(job.fd, &error)) {
    job.error = QStringLiteral("the copy could not be written: ") + errnoText(error);
    return;
  }
  if (!partial_file::replace(nativePath(job.partial), nativePath(job.target), &error)) {
    job.error = QStringLiteral("the copy could not take its name: ") + errnoText(error);
    return;
  }
  if (!job.resumeFile.isEmpty()) QFile::remove(job.resumeFile);
  job.localMtime = QFileInfo(job.target).lastModified().toSecsSinceEpoch();
}
}  // namespace

CopyFinisher::CopyFinisher(std::function<void()> woken) : _woken(std::move(woken)) {
  _thread = std::thread([this] { run(); });
}

CopyFinisher::~CopyFinisher() {
  {
    std::lock_guard lock(_mutex);
    _stop = true;
  }
  _condition.notify_all();
  _thread.join();
}

void CopyFinisher::hand(Job job) {
  {
    std::lock_guard lock(_mutex);
    _queue.push_back(std::move(job));
  }
  ++_pending;
  _condition.notify_all();
}

std::vector<CopyFinisher::Job> CopyFinisher::take() {
  std::vector<Job> out;
  {
    std::lock_guard lock(_mutex);
    out.swap(_done);
  }
  _pending -= static_cast<int>(out.size());
  return out;
}

void CopyFinisher::drain() {
  std::unique_lock lock(_mutex);
  _condition.wait(lock, [this] { return _queue.empty() && _working == 0; });
}

void CopyFinisher::run() {
  std::unique_lock lock(_mutex);
  while (true) {
    _condition.wait(lock, [this] { return _stop || !_queue.empty(); });
    if (_queue.empty()) return;
    // Everything waiting goes together: one flush per folder for all of them.
    std::vector<Job> batch(std::make_move_iterator(_queue.begin()),
                           std::make_move_iterator(_queue.end()));
    _queue.clear();
    _working = static_cast<int>(batch.size());
    lock.unlock();
    std::set<QString> folders;
    for (Job& job : batch) {
      finishOne(job);
      if (job.error.isEmpty()) folders.insert(QFileInfo(job.target).absolutePath());
    }
    QHash<QString, QString> failed;
    for (const QString& folder : folders) {
      int error = 0;
      if (!partial_file::flushFolder(nativePath(folder), &error))
        failed.insert(folder, QStringLiteral("the copy's folder could not be flushed to disk: ") +
                                  errnoText(error));
    }
    for (Job& job : batch)
      if (job.error.isEmpty() && !failed.isEmpty())
        job.error = failed.value(QFileInfo(job.target).absolutePath());
    lock.lock();
    for (Job& job : batch) _done.push_back(std::move(job));
    _working = 0;
    lock.unlock();
    _condition.notify_all();
    if (_woken) _woken();
    lock.lock();
  }
}
