// The finisher through its own seam (the flushes injected): a copy takes its name only after
// its data was flushed and is handed back only after that; a failed flush fails every copy it
// covered, none takes its name, and later copies on that file system are flushed one by one;
// where the system has no flush of a whole file system each file is flushed; copies handed over
// one by one gather for one flush.
#include "transfer/copy_finisher.h"
#include "support/test_main.h"
#include "transfer/partial_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <future>

namespace {
// A partial file holding `bytes`, open for the finisher.
CopyFinisher::Job jobIn(const QTemporaryDir& dir, int index, const QByteArray& bytes) {
  CopyFinisher::Job job;
  job.index = index;
  job.partial = dir.filePath(QStringLiteral("%1.part").arg(index));
  job.target = dir.filePath(QStringLiteral("%1.jpeg").arg(index));
  int error = 0;
  job.fd = partial_file::open(QFile::encodeName(job.partial).toStdString(), 0, &error);
  partial_file::write(job.fd, bytes.constData(), static_cast<std::size_t>(bytes.size()), &error);
  return job;
}
}  // namespace

class CopyFinisherTest : public QObject {
  Q_OBJECT

  // Waits for `count` jobs to come back.
  static std::vector<CopyFinisher::Job> takeAll(CopyFinisher& finisher, std::size_t count) {
    std::vector<CopyFinisher::Job> out;
    finisher.drain();
    for (CopyFinisher::Job& job : finisher.take()) out.push_back(std::move(job));
    if (out.size() != count) qWarning("%zu of %zu jobs back", out.size(), count);
    return out;
  }

 private Q_SLOTS:
  // A group's only copy is flushed on its own (a flush of the whole file system would wait for
  // everything else written there too).
  void namedAndHandedBackOnlyAfterTheFlush() {
    QTemporaryDir dir;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> flushing = false;
    std::atomic<bool> namedBeforeFlush = false;
    std::atomic<bool> fileSystemFlushed = false;
    const QString target = dir.filePath(QStringLiteral("0.jpeg"));
    CopyFinisher::Flushes flushes;
    flushes.fileSystem = [&](int, int*) {
      fileSystemFlushed = true;
      return true;
    };
    flushes.file = [&](int, int*) {
      namedBeforeFlush = QFile::exists(target);
      flushing = true;
      released.wait();
      return true;
    };
    CopyFinisher finisher({}, flushes);
    finisher.hand(jobIn(dir, 0, "picture"));
    QTRY_VERIFY(flushing);
    QVERIFY(finisher.take().empty());  // not back (so not recorded) while the flush runs
    QVERIFY(!QFile::exists(target));
    release.set_value();
    const auto back = takeAll(finisher, 1);
    QCOMPARE(back.size(), std::size_t(1));
    QVERIFY(back[0].error.isEmpty());
    QVERIFY(!namedBeforeFlush);
    QVERIFY(!fileSystemFlushed);
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("picture"));
  }

  void aFailedFlushFailsEveryCopyItCovered() {
    QTemporaryDir dir;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> fileSystemFlushes = 0;
    std::atomic<int> fileFlushes = 0;
    CopyFinisher::Flushes flushes;
    flushes.fileSystem = [&](int, int* error) {
      ++fileSystemFlushes;
      released.wait();  // the first two copies wait here, so the next two go together
      *error = EIO;
      return false;
    };
    flushes.file = [&](int, int*) {
      ++fileFlushes;
      return true;
    };
    // Groups end only when hurried.
    CopyFinisher finisher({}, flushes, std::chrono::hours(1));
    finisher.hand(jobIn(dir, 0, "a"));
    finisher.hand(jobIn(dir, 1, "b"));
    finisher.hurry();
    QTRY_COMPARE(fileSystemFlushes.load(), 1);
    finisher.hand(jobIn(dir, 2, "c"));
    finisher.hand(jobIn(dir, 3, "d"));
    finisher.hurry();
    release.set_value();
    auto back = takeAll(finisher, 4);
    QCOMPARE(back.size(), std::size_t(4));
    // The first group failed; the second group's one flush came after the error was known:
    // its copies were flushed each on its own.
    QCOMPARE(fileSystemFlushes.load(), 1);
    QCOMPARE(fileFlushes.load(), 2);
    for (int i : {0, 1}) {
      QVERIFY(back[i].error.contains(u"could not be flushed to disk"));
      QVERIFY(!QFile::exists(back[i].target));
    }
    for (int i : {2, 3}) QVERIFY(back[i].error.isEmpty() && QFile::exists(back[i].target));
  }

  // Copies handed over one by one share a flush until the engine says no more are coming.
  void copiesGatherUntilHurried() {
    QTemporaryDir dir;
    std::atomic<int> fileSystemFlushes = 0;
    CopyFinisher::Flushes flushes;
    flushes.fileSystem = [&](int, int*) {
      ++fileSystemFlushes;
      return true;
    };
    // Far longer than the test may take: only hurry() ends the gathering.
    CopyFinisher finisher({}, flushes, std::chrono::hours(1));
    for (int i = 0; i < 3; ++i) finisher.hand(jobIn(dir, i, "x"));
    QCOMPARE(finisher.pending(), 3);
    finisher.hurry();
    QTRY_COMPARE(fileSystemFlushes.load(), 1);
    const auto back = takeAll(finisher, 3);
    QCOMPARE(back.size(), std::size_t(3));
    for (const CopyFinisher::Job& job : back)
      QVERIFY(job.error.isEmpty() && QFile::exists(job.target));
    QCOMPARE(fileSystemFlushes.load(), 1);
  }

  void withoutAFileSystemFlushEachFileIsFlushed() {
    QTemporaryDir dir;
    std::atomic<int> fileFlushes = 0;
    CopyFinisher::Flushes flushes;
    flushes.fileSystem = [](int, int* error) {
      *error = ENOSYS;
      return false;
    };
    flushes.file = [&](int, int* error) {
      if (++fileFlushes == 2) {
        *error = EIO;
        return false;
      }
      return true;
    };
    CopyFinisher finisher({}, flushes);
    for (int i = 0; i < 3; ++i) finisher.hand(jobIn(dir, i, "x"));
    const auto back = takeAll(finisher, 3);
    QCOMPARE(back.size(), std::size_t(3));
    QCOMPARE(fileFlushes.load(), 3);
    int failed = 0;
    for (const CopyFinisher::Job& job : back) {
      QCOMPARE(QFile::exists(job.target), job.error.isEmpty());
      failed += job.error.isEmpty() ? 0 : 1;
    }
    QCOMPARE(failed, 1);  // only the file whose own flush failed
  }
};

TELVANE_GUILESS_TEST_MAIN(CopyFinisherTest)
#include "copy_finisher_test.moc"
