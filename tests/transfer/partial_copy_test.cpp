// The file side of a copy through its own seam: what reaches the partial file and when, what
// its size says after a failed write (the bytes the file really holds, which is what a resume
// trusts), the descriptor closed by its owner, and the resume record beside it.
#include "transfer/partial_copy.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>
#include <cerrno>

using partial_copy::PartialFile;
using partial_copy::ResumeRecord;

// Drives PartialFile through open, add, writePending and close, and compares what it reports with
// what the file system shows. Two tests pass in their own write function, to count calls or to
// play a disk that fills up; both still send bytes to a real file, so its size can be checked. The
// others cover emptying, who closes the descriptor, the resume record and the names of the hidden
// files. The tests share one temporary folder, so each uses file names of its own.
class PartialCopyTest : public QObject {
  Q_OBJECT

  QTemporaryDir _dir;
  QString path(const QString& name) const { return _dir.filePath(name); }

  // A descriptor of this process names the file.
  static bool openHere(const QString& file) {
    // The links in /proc/self/fd hold absolute paths, so the name is made absolute before
    // comparing.
    const QString wanted = QFileInfo(file).absoluteFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
      if (QFile::symLinkTarget(fds.filePath(fd)) == wanted) return true;
    return false;
  }

 private Q_SLOTS:
  void smallPiecesWaitInTheBlock() {
    const QString p = path(QStringLiteral("a"));
    int writes = 0;
    PartialFile file([&writes](int fd, const void* data, std::size_t size) {
      ++writes;
      return static_cast<long long>(::write(fd, data, size));
    });
    int error = 0;
    QVERIFY(file.open(p, 0, &error));
    const QByteArray piece(16 * 1024, 'x');
    for (int i = 0; i < 8; ++i) QVERIFY(file.add(piece.constData(), piece.size()));
    // Eight pieces of 16 KiB count in size() although the file is still empty: size() includes
    // bytes that wait.
    QCOMPARE(writes, 0);  // 128 KiB wait for one write
    QCOMPARE(QFileInfo(p).size(), 0);
    QCOMPARE(file.size(), 8 * piece.size());
    QVERIFY(file.add(piece.constData(), piece.size()));  // the block is full: written
    QCOMPARE(writes, 1);
    const QByteArray large(256 * 1024, 'y');
    QVERIFY(file.writePending());
    QVERIFY(file.add(large.constData(), large.size()));  // straight to the file
    // The ninth piece caused the first write; writePending and the large piece together add two
    // more.
    QCOMPARE(writes, 3);
    QVERIFY(file.close());
    QCOMPARE(QFileInfo(p).size(), 9 * piece.size() + large.size());
  }

  void sizeAfterAFailedWriteIsWhatTheFileHolds_data() {
    QTest::addColumn<int>("room");        // bytes the disk takes before it is full
    QTest::addColumn<int>("pieceBytes");  // the pieces added until one fails
    // All eight pieces (128 KiB) fit in the block, so no add fails; writePending then gets 100 KiB
    // out and fails on the rest.
    QTest::newRow("a block cut short") << 100 * 1024 << 16 * 1024;
    // The first piece goes out whole and leaves room for 44 KiB; the second is cut there, and its
    // next write fails.
    QTest::newRow("a large piece cut short") << 300 * 1024 << 256 * 1024;
    QTest::newRow("full at once") << 0 << 200 * 1024;
  }

  void sizeAfterAFailedWriteIsWhatTheFileHolds() {
    QFETCH(int, room);
    QFETCH(int, pieceBytes);
    const QString p = path(QStringLiteral("full-%1-%2").arg(room).arg(pieceBytes));
    qint64 left = room;
    PartialFile file([&left](int fd, const void* data, std::size_t size) -> long long {
      if (left <= 0) {
        // writeError() is expected to give this code back, so errno has to be set before returning
        // -1.
        errno = ENOSPC;
        return -1;
      }
      // A write that reaches the limit is short but succeeds; only the one after it reports the
      // full disk.
      const auto n = ::write(fd, data, std::min<std::size_t>(size, static_cast<size_t>(left)));
      left -= n;
      return n;
    });
    int error = 0;
    QVERIFY(file.open(p, 0, &error));
    const QByteArray piece(pieceBytes, 'z');
    bool ok = true;
    for (int i = 0; i < 8 && ok; ++i) ok = file.add(piece.constData(), piece.size());
    if (ok) ok = file.writePending();
    QVERIFY(!ok);
    QCOMPARE(file.writeError(), ENOSPC);
    QVERIFY(file.close());
    QCOMPARE(file.size(), QFileInfo(p).size());
    // Bytes accepted but never written must be gone from the count, or a resume would start past
    // the real end.
    QCOMPARE(file.size(), room);
  }

  void emptyingStartsOver() {
    const QString p = path(QStringLiteral("b"));
    QFile seed(p);
    QVERIFY(seed.open(QIODevice::WriteOnly));
    seed.write(QByteArray(5000, 'o'));
    seed.close();
    PartialFile file;
    int error = 0;
    QVERIFY(file.open(p, 3000, &error));  // cut to what is trusted
    QCOMPARE(QFileInfo(p).size(), 3000);
    QVERIFY(file.add("abc", 3));
    QVERIFY(file.empty(&error));
    QCOMPARE(file.size(), 0);
    QVERIFY(file.add("new", 3));
    QVERIFY(file.writePending());
    QVERIFY(file.close());
    QFile back(p);
    QVERIFY(back.open(QIODevice::ReadOnly));
    // Both the 3000 kept bytes and "abc" are gone, and writing began again at offset 0.
    QCOMPARE(back.readAll(), QByteArray("new"));
  }

  void theOwnerClosesTheFileUnlessHandedOn() {
    const QString owned = path(QStringLiteral("c"));
    const QString handedOn = path(QStringLiteral("d"));
    int handed = -1;
    {
      PartialFile a;
      PartialFile b;
      int error = 0;
      QVERIFY(a.open(owned, 0, &error));
      QVERIFY(b.open(handedOn, 0, &error));
      // After release() the caller owns the descriptor and must close it, as b's destructor leaves
      // it open.
      handed = b.release();
      QVERIFY(!b.isOpen());
      QVERIFY(openHere(owned));
    }
    QVERIFY(!openHere(owned));    // closed by its owner
    QVERIFY(openHere(handedOn));  // still open: it was handed on
    ::close(handed);
    QVERIFY(!openHere(handedOn));
  }

  void resumeRecord() {
    const QString p = path(QStringLiteral(".x.telvane-resume"));
    const ResumeRecord written{QStringLiteral("http://127.0.0.1/fm.cgi?x"),
                               1000,
                               QStringLiteral("2026-12-01 20:00:00"),
                               QStringLiteral("\"e1\""),
                               QStringLiteral("boot-1"),
                               400};
    QVERIFY(written.write(p));
    // The ".new" file beside the record must not outlive a successful write.
    QVERIFY(!QFileInfo::exists(p + QStringLiteral(".new")));
    const auto read = ResumeRecord::read(p);
    QVERIFY(read);
    QCOMPARE(read->url, written.url);
    QCOMPARE(read->size, 1000);
    QCOMPARE(read->mtime, written.mtime);
    QCOMPARE(read->validator, written.validator);
    // The boot that wrote the partial trusts all of it; another only what was flushed.
    QCOMPARE(read->trusted(900, QStringLiteral("boot-1")), 900);
    QCOMPARE(read->trusted(900, QStringLiteral("boot-2")), 400);
    // Another boot gets the smaller of the partial's length and the 400 flushed bytes, so a
    // 300-byte partial gives 300.
    QCOMPARE(read->trusted(300, QStringLiteral("boot-2")), 300);
    // An unknown boot counts as a different one.
    QCOMPARE(read->trusted(900, QString()), 400);
    QFile broken(p);
    QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("{not json");
    broken.close();
    QVERIFY(!ResumeRecord::read(p));
  }

  void hiddenNames() {
    const QString dir = _dir.path();
    QCOMPARE(partial_copy::partialPath(dir + QStringLiteral("/IMG_1.jpeg")),
             dir + QStringLiteral("/.IMG_1.jpeg.telvane-part"));
    // At 254 characters the name has no room for a leading dot and a suffix, so a short substitute
    // is expected.
    const QString longName = QString(250, QLatin1Char('n')) + QStringLiteral(".raw");
    const QString hidden = partial_copy::resumeRecordPath(dir + QLatin1Char('/') + longName);
    QVERIFY(QFileInfo(hidden).fileName().startsWith(QStringLiteral(".telvane-")));
    // The limit is in encoded bytes; the 4 spare ones leave room for ".new".
    QVERIFY(QFile::encodeName(QFileInfo(hidden).fileName()).size() + 4 <= 255);
  }
};

TELVANE_GUILESS_TEST_MAIN(PartialCopyTest)
#include "partial_copy_test.moc"
