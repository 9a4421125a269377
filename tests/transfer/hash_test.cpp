// The copies' hashes against the system's own tools: a large file streamed by the engine (cut
// once, so that the kept part is read back and hashed ahead of the rest as it streams)
// has sha256sum's digest, and the digests of a file and of pieces fed to the hasher thread in
// any sizes agree with sha256sum and md5sum.
#include "repository/scopelink_client.h"
#include "support/sim_media.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "transfer/copy_records.h"
#include "transfer/hash_pipeline.h"
#include "transfer/media_mirror.h"
#include "transfer/transfer_engine.h"
#include "util/digest.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// What a tool of coreutils (sha256sum, md5sum) prints for a file, before the name.
QByteArray toolDigest(const QString& tool, const QString& path) {
  QProcess p;
  p.start(tool, {path});
  if (!p.waitForFinished(120000) || p.exitCode() != 0) return {};
  return p.readAllStandardOutput().split(' ').value(0);
}
}  // namespace

class HashTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  void largeCopyMatchesSha256sum() {
    constexpr qint64 kSize = 96LL * 1024 * 1024 + 12345;  // not a whole number of blocks
    SimMedia media(
        MediaSetPlan{.albums = 0, .videoFolders = 1, .videosPerFolder = 1, .videoSize = kSize});
    QVERIFY(media.started());
    QTemporaryDir out;
    media.server().addFault({.path = "/fm.cgi",
                             .params = {{"op", "file"}},
                             .cutAfter = 40 * 1024 * 1024 + 777,
                             .times = 1});
    auto client = std::make_shared<ScopeLinkClient>(media.rootUrl());
    const auto items =
        QCoro::waitFor(media_mirror::planMirror(client, out.path(), false, true)).items;
    QCOMPARE(items.size(), 1);
    TransferEngine engine(TransferOptions{.retryDelay = std::chrono::milliseconds(10),
                                          .recordsPath = out.path() + u"/copies.sqlite"_s});
    QList<TransferFileEnd> ends;
    connect(&engine, &TransferEngine::fileFinished, this,
            [&ends](const TransferFileEnd& end) { ends << end; });
    QSignalSpy finished(&engine, &TransferEngine::finished);
    engine.start(items);
    QVERIFY(finished.wait(120000));
    QVERIFY2(engine.summary().allGood(), qPrintable(engine.summary().failures.value(0).second));
    QCOMPARE(ends.size(), 1);
    QVERIFY(ends[0].resumed);

    const QByteArray expected = toolDigest(u"sha256sum"_s, items[0].targetPath);
    QCOMPARE(expected.size(), 64);
    QCOMPARE(toolDigest(u"sha256sum"_s, media.videosDir() + u"/Videos 1/VID_0001.mp4"_s), expected);
    QCOMPARE(ends[0].sha256, expected);
    const auto record = CopyRecords(out.path() + u"/copies.sqlite"_s).find(items[0].targetPath);
    QVERIFY(record);
    QCOMPARE(record->sha256, expected);
    QCOMPARE(Digest::ofFile(items[0].targetPath, Digest::Algorithm::sha256), expected);
    QCOMPARE(Digest::ofFile(items[0].targetPath, Digest::Algorithm::md5),
             toolDigest(u"md5sum"_s, items[0].targetPath));
  }

  // Pieces of any size, several streams at once and a start-over give each stream the digest of
  // its own bytes.
  void piecesInAnySize_data() {
    QTest::addColumn<int>("piece");
    QTest::addColumn<int>("bufferBytes");
    QTest::newRow("one byte") << 1 << 4096;
    QTest::newRow("odd pieces across buffers") << 7777 << 4096;
    QTest::newRow("a buffer exactly") << 4096 << 4096;
    QTest::newRow("larger than the buffers") << 100000 << 4096;
    QTest::newRow("all in one buffer") << 1000 << (1 << 20);
  }
  void piecesInAnySize() {
    QFETCH(int, piece);
    QFETCH(int, bufferBytes);
    QByteArray a(300000, Qt::Uninitialized), b(123457, Qt::Uninitialized);
    for (qsizetype i = 0; i < a.size(); ++i) a[i] = static_cast<char>(i * 31 + i / 7);
    for (qsizetype i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 17 + 3);
    const auto digestOf = [](const QByteArray& bytes) {
      Digest d(Digest::Algorithm::sha256);
      d.add(bytes);
      return d.hex();
    };
    HashPipeline pipeline(static_cast<size_t>(bufferBytes), 4);  // few buffers: the bound works
    auto first = pipeline.open();
    auto second = pipeline.open();
    second->add("bytes that a start-over drops", 29);
    second->reset();
    for (qsizetype at = 0; at < std::max(a.size(), b.size()); at += piece) {
      if (at < a.size()) first->add(a.constData() + at, std::min<qsizetype>(piece, a.size() - at));
      if (at < b.size()) second->add(b.constData() + at, std::min<qsizetype>(piece, b.size() - at));
    }
    QCOMPARE(first->hex(), digestOf(a));
    QCOMPARE(second->hex(), digestOf(b));
    // A stream dropped with buffers still queued leaves the others right.
    auto dropped = pipeline.open();
    dropped->add(a.constData(), static_cast<size_t>(a.size()));
    first->add(b.constData(), static_cast<size_t>(b.size()));
    dropped.reset();
    QCOMPARE(first->hex(), digestOf(b));
    // A kept part that cannot be read back gives no digest, not the digest of the rest.
    first->addFile(u"/nonexistent/partial"_s, 1000);
    first->add(a.constData(), static_cast<size_t>(a.size()));
    QVERIFY(first->hex().isEmpty());
    first->add(a.constData(), static_cast<size_t>(a.size()));
    QCOMPARE(first->hex(), digestOf(a));
  }
};

TELVANE_GUILESS_TEST_MAIN(HashTest)
#include "hash_test.moc"
