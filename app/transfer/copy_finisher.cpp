#include "transfer/copy_finisher.h"

#include "transfer/partial_copy.h"
#include "transfer/partial_file.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <map>
#include <utility>

namespace {
// A group holds this many open files at the most.
constexpr std::size_t kMostGathered = 64;

using partial_copy::errnoText;
using partial_copy::nativePath;

QString flushError(int error) {
  return QStringLiteral("the copy could not be flushed to disk: ") + errnoText(error);
}

// Closes, renames: the data is durable already.
void nameOne(CopyFinisher::Job& job) {
  int error = 0;
  const int fd = std::exchange(job.fd, -1);
  if (!job.error.isEmpty()) {
    partial_file::close(fd);
    return;
  }
  if (!partial_file::close(fd, &error)) {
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

CopyFinisher::CopyFinisher(std::function<void()> woken, Flushes flushes,
                           std::chrono::milliseconds gather)
    : _woken(std::move(woken)), _flushes(std::move(flushes)), _gather(gather) {
  if (!_flushes.fileSystem) _flushes.fileSystem = partial_file::flushFileSystem;
  if (!_flushes.file) _flushes.file = partial_file::flush;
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
  bool wake = false;
  {
    std::lock_guard lock(_mutex);
    if (_queue.empty()) _firstHanded = std::chrono::steady_clock::now();
    _queue.push_back(std::move(job));
    // The thread waits for the first job of a group, then for the group to be full.
    wake = _queue.size() == 1 || _queue.size() >= kMostGathered;
  }
  ++_pending;
  if (wake) _condition.notify_all();
}

void CopyFinisher::hurry() {
  {
    std::lock_guard lock(_mutex);
    if (_hurry || _queue.empty()) return;
    _hurry = true;
  }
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
  hurry();
  std::unique_lock lock(_mutex);
  _condition.wait(lock, [this] { return _queue.empty() && _working == 0; });
}

void CopyFinisher::flushData(std::vector<Job>& group) {
  std::map<std::uint64_t, std::vector<Job*>> byFileSystem;
  for (Job& job : group)
    if (!job.flushed) byFileSystem[partial_file::fileSystemOf(job.fd)].push_back(&job);
  for (auto& [fileSystem, jobs] : byFileSystem) {
    bool perFile = false;
    {
      std::lock_guard lock(_mutex);
      perFile = _perFile.contains(fileSystem);
    }
    // One file is flushed on its own: a flush of the whole file system would also wait for
    // whatever else was written there (other programs' files, a source just written).
    if (jobs.size() == 1) perFile = true;
    int error = 0;
    if (!perFile) {
      if (_flushes.fileSystem(jobs.front()->fd, &error)) continue;
      if (error != ENOSYS) {
        // The error may belong to any file written there: none of these is durable, and later
        // copies learn their own from a flush of their own.
        for (Job* job : jobs) job->error = flushError(error);
        std::lock_guard lock(_mutex);
        _perFile.insert(fileSystem);
        continue;
      }
    }
    for (Job* job : jobs)
      if (!_flushes.file(job->fd, &error)) job->error = flushError(error);
  }
}

void CopyFinisher::finish(std::vector<Job>& group) {
  flushData(group);
  std::set<QString> folders;
  for (Job& job : group) {
    nameOne(job);
    if (job.error.isEmpty()) folders.insert(QFileInfo(job.target).absolutePath());
  }
  QHash<QString, QString> failed;
  for (const QString& folder : folders) {
    int error = 0;
    if (!partial_file::flushFolder(nativePath(folder), &error))
      failed.insert(folder, QStringLiteral("the copy's folder could not be flushed to disk: ") +
                                errnoText(error));
  }
  for (Job& job : group)
    if (job.error.isEmpty() && !failed.isEmpty())
      job.error = failed.value(QFileInfo(job.target).absolutePath());
}

void CopyFinisher::run() {
  std::unique_lock lock(_mutex);
  while (true) {
    _condition.wait(lock, [this] { return _stop || !_queue.empty(); });
    if (_queue.empty()) return;
    _condition.wait_until(lock, _firstHanded + _gather,
                          [this] { return _stop || _hurry || _queue.size() >= kMostGathered; });
    _hurry = false;
    // Everything waiting goes together: one flush for all of it (while it runs the next group
    // gathers, so a slower disk makes larger groups, not a queue).
    std::vector<Job> group(std::make_move_iterator(_queue.begin()),
                           std::make_move_iterator(_queue.end()));
    _queue.clear();
    _working = static_cast<int>(group.size());
    lock.unlock();
    finish(group);
    lock.lock();
    for (Job& job : group) _done.push_back(std::move(job));
    _working = 0;
    lock.unlock();
    _condition.notify_all();
    if (_woken) _woken();
    lock.lock();
  }
}
