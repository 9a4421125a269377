// The simulator's file service is run by developers on their own machines: whatever a request
// names, it reads and deletes only inside its media folder. Its flaky link is reproducible.
#include "support/sim_media.h"
#include "support/test_main.h"

#include <QDir>
#include <QTest>

#include <httplib.h>

using namespace Qt::StringLiterals;

class SimFileServerTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void confinedToItsMediaFolder_data() {
    QTest::addColumn<QString>("query");
    QTest::newRow("file, parent album") << u"op=file&obj=image&dir=..&name=secret.txt"_s;
    // %2F decodes to a slash, so the name climbs two levels, out of the album and then out of the
    // pictures folder.
    QTest::newRow("file, climbing name")
        << u"op=file&obj=image&dir=Album%201&name=..%2F..%2Fsecret.txt"_s;
    QTest::newRow("file, absolute name") << u"op=file&obj=video&dir=x&name=%2Ftmp%2Fsecret.txt"_s;
    QTest::newRow("delete album ..") << u"op=del&obj=image_folder&dir=.."_s;
    QTest::newRow("delete climbing picture") << u"op=del&obj=image&dir=..&name=secret.txt"_s;
    QTest::newRow("delete folder ..") << u"op=del&obj=video_folder&dir=.."_s;
    QTest::newRow("list ..") << u"op=image&obj=imagesOfAlbum&dir=.."_s;
  }
  void confinedToItsMediaFolder() {
    QFETCH(QString, query);
    SimMedia media(MediaSetPlan{.albums = 1,
                                .picturesPerAlbum = 1,
                                .pictureWidth = 16,
                                .pictureHeight = 16,
                                .rawSize = 10,
                                .videoFolders = 0});
    QVERIFY(media.started());
    // A file beside the media folder, and one beside the pictures.
    const QString beside = QFileInfo(media.root()).absolutePath() + u"/secret.txt"_s;
    // Two copies catch climbs of different depth, one still inside the media root and one just
    // outside it.
    for (const QString& path : {beside, media.root() + u"/secret.txt"_s}) {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("secret");
    }
    // Listed after both files are written, so deleting either one makes the final comparison fail.
    const QStringList before = filesBelow(QFileInfo(media.root()).absolutePath());

    httplib::Client client("127.0.0.1", media.server().port());
    const auto reply = client.Get(("/fm.cgi?" + query.toStdString()).c_str());
    // The result is empty when the request itself failed, and must be checked before its body is
    // read.
    QVERIFY(reply);
    // An error text repeating the name secret.txt would fail here too.
    QVERIFY(reply->body.find("secret") == std::string::npos);
    QCOMPARE(filesBelow(QFileInfo(media.root()).absolutePath()), before);
  }

  // The flaky link cuts each new connection after its own random count of file bytes, at most
  // the limit, and the same seed gives the same counts.
  void flakyLinkIsReproducible() {
    constexpr qint64 kSize = 400000;
    const auto cutsOf = [](quint64 seed) {
      SimMedia media(
          MediaSetPlan{.albums = 0, .videoFolders = 1, .videosPerFolder = 1, .videoSize = kSize});
      media.server().setLinkCuts(100000, seed);
      std::vector<qint64> pieces;  // body bytes of each connection, until the file is whole
      qint64 received = 0;
      while (received < kSize && pieces.size() < 1000) {
        httplib::Client client("127.0.0.1", media.server().port());  // a new connection
        const httplib::Headers range{{"Range", "bytes=" + std::to_string(received) + "-"}};
        qint64 got = 0;
        client.Get("/fm.cgi?op=file&obj=video&dir=Videos%201&name=VID_0001.mp4", range,
                   [&got](const char*, size_t n) {
                     got += static_cast<qint64>(n);
                     return true;
                   });
        pieces.push_back(got);
        received += got;
      }
      return std::make_pair(pieces, media.server().linkCuts());
    };
    const auto [first, cuts] = cutsOf(5);
    QVERIFY(cuts >= 3);
    QCOMPARE(first.size(), size_t(cuts) + 1);  // every connection cut but the last
    for (size_t i = 0; i + 1 < first.size(); ++i) QVERIFY(first[i] <= 100000);
    QCOMPARE(cutsOf(5).first, first);
    QVERIFY(cutsOf(6).first != first);
  }
};

TELVANE_GUILESS_TEST_MAIN(SimFileServerTest)
#include "sim_file_server_test.moc"
