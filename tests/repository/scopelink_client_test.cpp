// Listings, envelope, headers, encoding and deletes of the file-service client, against the
// simulator's file service on loopback.
#include "repository/scopelink_client.h"
#include "network/endpoints.h"
#include "repository/business_error.h"
#include "repository/update_server_client.h"
#include "support/await_task.h"
#include "support/sim_media.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "transfer/media_mirror.h"
#include "transfer/transfer_engine.h"
#include "util/timings.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include <set>

using namespace Qt::StringLiterals;

namespace {

using test_support::awaitTask;
using test_support::failureOf;

// An exception_ptr cannot be asked for its type, so the exception is thrown again and the handler
// that catches it gives the answer. The pointer must hold an exception, because
// std::rethrow_exception requires a non-null one.
bool isBusinessError(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const BusinessError&) {
    return true;
  } catch (...) {
    return false;
  }
}

// What the application itself put in a request, leaving out what the HTTP stack and the
// server add on their own.
std::set<std::string> applicationHeaders(const SimHttpRequest& r) {
  // The entries must be in lower case, because each header name is lowered before it is looked up
  // here.
  static const std::set<std::string> transport{
      "host",       "connection",  "accept",      "accept-encoding", "accept-language",
      "user-agent", "remote_addr", "remote_port", "local_addr",      "local_port"};
  std::set<std::string> out;
  for (const auto& [name, value] : r.headers) {
    std::string lower = name;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold.
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Only the name is lowered and the value keeps its case, so "Content-Type: application/json"
    // is recorded as "content-type: application/json". Two equal headers leave one entry, since
    // the result is a set.
    if (!transport.count(lower)) out.insert(lower + ": " + value);
  }
  return out;
}

// Builds a fault that replaces the body of a matching request and sets no status of its own. The
// default content type names UTF-8; decoding() passes other types to test how the client picks a
// charset.
SimHttpFault reply(std::map<std::string, std::string> params, std::string body,
                   std::string contentType = "application/json; charset=utf-8") {
  return SimHttpFault{.path = "/fm.cgi",
                      .params = std::move(params),
                      .body = std::move(body),
                      .contentType = std::move(contentType)};
}

// A fault lists just the parameters that tell its request apart. kPictures and kVideos name no
// folder, for example, so listings() can ask for folder "x", which is not on the simulated card,
// and still get the prepared body.
const std::map<std::string, std::string> kAlbums{{"op", "image"}, {"obj", "albums"}};
const std::map<std::string, std::string> kPictures{{"op", "image"}, {"obj", "imagesOfAlbum"}};
const std::map<std::string, std::string> kVideos{{"op", "video"}, {"obj", "videosOfFolder"}};
const std::map<std::string, std::string> kClear{{"op", "onekey_clear"}};

// An HTTP peer on loopback that answers every request with one fixed status line and an empty
// body, such as a status without a reason phrase (what HTTP/2 replies look like to the client).
class FixedReplyPeer : public QObject {
 public:
  // Each connection is served by the handlers set up here: collect bytes until the request's
  // headers are complete, write the fixed reply, close. They run in the test thread's event loop,
  // so the peer answers only while the test is waiting for something.
  explicit FixedReplyPeer(QByteArray statusLine) : _statusLine(std::move(statusLine)) {
    connect(&_server, &QTcpServer::newConnection, this, [this] {
      // One newConnection signal can stand for several waiting connections, so the queue is
      // emptied each time.
      while (QTcpSocket* socket = _server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          _received += socket->readAll();
          // A request may arrive in pieces. It counts as complete at the blank line that ends its
          // headers, and until then the bytes stay in _received for the next readyRead.
          if (!_received.contains("\r\n\r\n")) return;
          _received.clear();
          // The status line is passed without its line break, which is added here. For "HTTP/1.1
          // 404 " the space after the code stays, followed by an empty reason phrase. The zero
          // length tells the client that the reply ends with the headers.
          socket->write(_statusLine + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
          // disconnectFromHost() closes only after the pending bytes are written, so the reply
          // just queued is not lost. The socket then deletes itself through the disconnected
          // signal.
          socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  // Port 0 lets the system choose a free port, so test runs do not collide. base() is meaningful
  // only after this has returned true, because it reads the chosen port from the server.
  bool listen() { return _server.listen(QHostAddress::LocalHost, 0); }
  QString base() const { return u"http://127.0.0.1:%1"_s.arg(_server.serverPort()); }

 private:
  QTcpServer _server;
  QByteArray _statusLine;
  QByteArray _received;
};

// An HTTP peer on loopback that answers every request with `head` (status line and headers),
// then sends `body` one byte per `period`, and after `sent` bytes of it sends nothing more while
// keeping the connection open.
class TricklePeer : public QObject {
 public:
  // `sent` limits how much of `body` goes out: 0 stops right after the headers, 10 stops inside
  // the body, and body.size() or more delivers it whole. `head` must not end in a line break,
  // since the blank line is added when it is written.
  TricklePeer(QByteArray head, QByteArray body, std::chrono::milliseconds period, qsizetype sent)
      : _head(std::move(head)), _body(std::move(body)), _sent(sent) {
    _tick.setInterval(period);
    connect(&_tick, &QTimer::timeout, this, [this] {
      // Past the limit the timer keeps ticking but writes nothing, which leaves the connection
      // open and silent. The socket pointer is a QPointer, so it reads as null once the socket is
      // deleted and no tick writes to a dead object.
      if (!_socket || _at >= std::min(_sent, _body.size())) return;
      _socket->write(_body.mid(_at++, 1));
    });
    connect(&_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = _server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          _received += socket->readAll();
          // Only the first complete request is answered. Once _socket is set, later data and
          // further connections are ignored, so one peer serves one listing.
          if (!_received.contains("\r\n\r\n") || _socket) return;
          _socket = socket;
          socket->write(_head + "\r\n\r\n");
          // The ticking starts after the headers are written, so the first body byte follows one
          // period later and cannot overtake them.
          _tick.start();
        });
      }
    });
  }
  bool listen() { return _server.listen(QHostAddress::LocalHost, 0); }
  QString root() const { return u"http://127.0.0.1:%1/fm.cgi"_s.arg(_server.serverPort()); }

 private:
  QTcpServer _server;
  QTimer _tick;
  QByteArray _head, _body, _received;
  qsizetype _sent;
  // Index of the next body byte to write, and so also the number of bytes already written.
  qsizetype _at = 0;
  QPointer<QTcpSocket> _socket;
};

// One operation of the client and the requests it sends, as the telescope sees them.
struct QueryRow {
  const char* name;
  std::function<void(ScopeLinkClient&)> run;
  // The request targets in the order they must arrive. queryStrings() compares the whole list, so
  // a missing, additional or reordered request fails the row.
  QStringList targets;
};

// Runs a task to its end and drops both result and failure. The query rows check only what was
// sent, and their made-up albums and folders are not on the simulated card, so many of these
// operations fail.
template <class T>
void settle(QCoro::Task<T> task) {
  test_support::failureOf(std::move(task));
}

// Copies `items` as the application does, with the transfer engine, one file at a time (so the
// requests come in order), and returns how that went.
TransferSummary copyFiles(const QList<TransferItem>& items) {
  // A new directory for each call keeps the records of one copy from influencing the next. It is
  // declared before the engine so that it is destroyed after it, when nothing uses the records
  // file any more.
  QTemporaryDir records;
  // With no retries a failed copy sends its request once, and redirectsAreNotFollowed() relies on
  // this when it counts requests.
  TransferEngine engine(TransferOptions{
      .maxConnections = 1, .retries = 0, .recordsPath = records.filePath(u"copies.sqlite"_s)});
  QSignalSpy finished(&engine, &TransferEngine::finished);
  engine.start(items);
  // wait() notices only a signal emitted while it waits, so an engine that finished during start()
  // would run into the 20 second limit without the check. The lambda is there because QVERIFY
  // leaves with a bare return, which does not compile in a function that returns a summary.
  if (!engine.isFinished()) [&] { QVERIFY(finished.wait(20000)); }();
  return engine.summary();
}

// Called once to name the rows and again by each test run, which picks its row by index. The rows
// must therefore come in the same order on every call.
std::vector<QueryRow> queryRows() {
  const AlbumItem album{u"M42 & ä"_s};
  const VideoFolderItem folder{u"Night 1/2"_s};
  // A copy as the application makes it: the listing's item, planned by media_mirror.
  auto copy = [](std::optional<AlbumItem> a, std::optional<VideoFolderItem> f, QString name) {
    // Captures by copy, because the function object is stored in the returned row and outlives the
    // locals here. Exactly one of `a` and `f` must be set: without an album the folder is
    // dereferenced. The client only supplies the root URL; the transfer engine sends the requests.
    return [=](ScopeLinkClient& c) {
      QTemporaryDir target;
      copyFiles(
          a ? media_mirror::pictureItems(c.rootURL(), a->name, ImageItem{.url = name, .size = 1},
                                         target.path(), nullptr)
            : media_mirror::videoItems(c.rootURL(), f->name, VideoItem{.url = name, .size = 1},
                                       target.path(), nullptr));
    };
  };
  // The names hold characters with a meaning in a URL. A raw "#" in "c#1.jpeg" would start the
  // fragment and cut the name to "c", so "%23" is expected; "ä" appears as its two UTF-8 bytes,
  // "%C3%A4". Each batch delete ends with the listing of what is left, so two pictures give three
  // targets, while clearing everything sends one request and lists nothing.
  return {
      {"albums",
       [](ScopeLinkClient& c) { settle(c.getAllAlbums()); },
       {u"/fm.cgi?op=image&obj=albums"_s}},
      {"pictures of an album",
       [=](ScopeLinkClient& c) { settle(c.getImagesInAlbum(album)); },
       {u"/fm.cgi?op=image&obj=imagesOfAlbum&dir=M42%20%26%20%C3%A4"_s}},
      {"video folders",
       [](ScopeLinkClient& c) { settle(c.getAllVideoFolders()); },
       {u"/fm.cgi?op=video&obj=folders"_s}},
      {"videos of a folder",
       [=](ScopeLinkClient& c) { settle(c.getVideosInFolder(folder.name)); },
       {u"/fm.cgi?op=video&obj=videosOfFolder&dir=Night%201%2F2"_s}},
      {"delete pictures",
       [=](ScopeLinkClient& c) {
         settle(c.deleteImages(album, {u"a b.jpeg"_s, u"c#1.jpeg"_s}));
       },
       {u"/fm.cgi?op=del&obj=image&dir=M42%20%26%20%C3%A4&name=a%20b.jpeg"_s,
        u"/fm.cgi?op=del&obj=image&dir=M42%20%26%20%C3%A4&name=c%231.jpeg"_s,
        u"/fm.cgi?op=image&obj=imagesOfAlbum&dir=M42%20%26%20%C3%A4"_s}},
      {"delete albums",
       [](ScopeLinkClient& c) { settle(c.deleteAlbums({u"A+1"_s})); },
       {u"/fm.cgi?op=del&obj=image_folder&dir=A%2B1"_s, u"/fm.cgi?op=image&obj=albums"_s}},
      {"delete videos",
       [](ScopeLinkClient& c) { settle(c.deleteVideos({u"Night 1+2"_s}, {u"v=1.mp4"_s})); },
       {u"/fm.cgi?op=del&obj=video&dir=Night%201%2B2&name=v%3D1.mp4"_s,
        u"/fm.cgi?op=video&obj=videosOfFolder&dir=Night%201%2B2"_s}},
      {"delete video folders",
       [](ScopeLinkClient& c) { settle(c.deleteVideoFolders({u"50%"_s})); },
       {u"/fm.cgi?op=del&obj=video_folder&dir=50%25"_s, u"/fm.cgi?op=video&obj=folders"_s}},
      {"clear all",
       [](ScopeLinkClient& c) { settle(c.deleteAllFiles()); },
       {u"/fm.cgi?op=onekey_clear"_s}},
      {"picture file and its companion",
       copy(album, std::nullopt, u"p 1.jpeg"_s),
       {u"/fm.cgi?op=file&obj=image&dir=M42%20%26%20%C3%A4&name=p%201.jpeg"_s,
        u"/fm.cgi?op=file&obj=image&dir=M42%20%26%20%C3%A4&name=p%201.raw"_s}},
      {"video file",
       copy(std::nullopt, folder, u"v&1.mp4"_s),
       {u"/fm.cgi?op=file&obj=video&dir=Night%201%2F2&name=v%261.mp4"_s}},
  };
}

}  // namespace

using Strings = QList<QString>;

// QTest runs init() and cleanup() around every test function and every data row, so each starts
// with a new simulator and client, and faults added in one do not carry over to the next.
class ScopeLinkClientTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SimMedia> _media;
  std::unique_ptr<ScopeLinkClient> _client;

  // Valid only between init() and cleanup(), while _media exists.
  SimFileServer& server() { return _media->server(); }

 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  void init() {
    // The tests depend on these counts, because file numbers run on from one folder to the next.
    // With three pictures per album, Album 2 starts at IMG_0004.jpeg; with two videos per folder,
    // Videos 2 starts at VID_0003.mp4.
    _media = std::make_unique<SimMedia>(MediaSetPlan{.albums = 2,
                                                     .picturesPerAlbum = 3,
                                                     .pictureWidth = 64,
                                                     .pictureHeight = 48,
                                                     .rawSize = 1000,
                                                     .videoFolders = 2,
                                                     .videosPerFolder = 2,
                                                     .videoSize = 5000});
    // When a check in init() fails, QTest skips the test function, so no test runs without a
    // client.
    QVERIFY(_media->started());
    _client = std::make_unique<ScopeLinkClient>(_media->rootUrl());
  }

  void cleanup() {
    // The client goes first, so that what its destruction leaves to deleteLater() is already
    // queued when the deferred deletions run below. Destroyed after that step, it would still have
    // them pending when the server stops.
    _client.reset();
    // Closes the client's connections before the server stops, so it need not wait for them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _media.reset();
  }

  void listsWhatIsStored() {
    const auto albums = awaitTask(_client->getAllAlbums());
    QCOMPARE(albums, (QList<AlbumItem>{{QStringLiteral("Album 1")}, {QStringLiteral("Album 2")}}));
    const auto pictures = awaitTask(_client->getImagesInAlbum(albums[1]));
    QCOMPARE(pictures.size(), 3);
    QCOMPARE(pictures[0].url, QStringLiteral("IMG_0004.jpeg"));
    // The plan fixes the size of raw files and videos but only the dimensions of the pictures, so
    // the expected size is read from the file on disk. The video below can be compared with the
    // planned 5000.
    QCOMPARE(pictures[0].size,
             QFileInfo(_media->picturesDir() + u"/Album 2/IMG_0004.jpeg"_s).size());
    QCOMPARE(pictures[0].exifList.size(), 4);
    QCOMPARE(pictures[0].exifList[0].exifType, QStringLiteral("Target"));
    QVERIFY(!pictures[0].mtime.isEmpty());
    const auto folders = awaitTask(_client->getAllVideoFolders());
    QCOMPARE(folders.size(), 2);
    const auto videos = awaitTask(_client->getVideosInFolder(QStringLiteral("Videos 2")));
    QCOMPARE(videos.size(), 2);
    QCOMPARE(videos[0].size, 5000);
  }

  // Listing and delete requests carry exactly the two common headers; file copies carry neither.
  void headers() {
    awaitTask(_client->getAllAlbums());
    awaitTask(_client->getImagesInAlbum({QStringLiteral("Album 1")}));
    awaitTask(_client->getAllVideoFolders());
    awaitTask(_client->getVideosInFolder(QStringLiteral("Videos 1")));
    awaitTask(
        _client->deleteVideos({QStringLiteral("Videos 1")}, {QStringLiteral("VID_0001.mp4")}));
    // The clear-all is wanted for its request alone. failureOf() hands back a failure instead of
    // throwing it, so the test goes on whatever the outcome.
    failureOf(_client->deleteAllFiles());
    const auto listings = server().requests();
    // Six operations give seven requests, because deleteVideos() sends one delete and then lists
    // the folder again.
    QCOMPARE(listings.size(), 7u);
    const std::set<std::string> common{"content-type: application/json", "languagecode: en"};
    // Compares whole sets, so an additional header fails the test just as a missing one does.
    for (const auto& r : listings) QCOMPARE(applicationHeaders(r), common);

    server().clearRequests();
    QTemporaryDir target;
    // Whether the file is still there after the clear-all above does not matter: its request.
    copyFiles(media_mirror::videoItems(_media->rootUrl(), u"Videos 1"_s,
                                       VideoItem{.url = u"VID_0002.mp4"_s, .size = 5000},
                                       target.path(), nullptr));
    const auto downloads = server().requests();
    QCOMPARE(downloads.size(), 1u);
    QCOMPARE(downloads[0].param("op"), std::string("file"));
    QCOMPARE(applicationHeaders(downloads[0]), std::set<std::string>{});
  }

  // Rows with status 0 ask for no HTTP error, so their body alone decides the outcome. `business`
  // tells a refusal by the service from a reply that could not be read, and `text` is compared
  // only for the former.
  void failures_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("business");
    QTest::addColumn<QString>("text");
    QTest::newRow("404 gives the reason phrase") << 404 << QByteArray() << true << u"Not Found"_s;
    QTest::newRow("500 gives the reason phrase")
        << 500 << QByteArray() << true << u"Internal Server Error"_s;
    QTest::newRow("not ok without msg")
        << 0 << QByteArray(R"({"status":"fail"})") << true << u"Unknown error"_s;
    QTest::newRow("not ok with msg")
        << 0 << QByteArray(R"({"status":"busy","msg":"Card busy"})") << true << u"Card busy"_s;
    // A list without a status is not accepted: the envelope has to say "ok" before its contents
    // count.
    QTest::newRow("status missing")
        << 0 << QByteArray(R"({"albums":["a"]})") << true << u"Unknown error"_s;
    QTest::newRow("not JSON: the parser's failure")
        << 0 << QByteArray("<html>oops</html>") << false << QString();
    QTest::newRow("JSON but not an object") << 0 << QByteArray("[1,2]") << false << QString();
    // Copying a value nested this deep would overflow the stack.
    QTest::newRow("nested 100000 levels deep")
        << 0
        << QByteArray(R"({"status":"ok","albums":)") + QByteArray(100000, '[') +
               QByteArray(100000, ']') + '}'
        << false << QString();
    // The envelope is fine here and the list is not, so the failure comes from reading the data
    // and is no BusinessError. A missing or null list is a different case and gives an empty
    // listing, as listings_data() shows.
    QTest::newRow("list of the wrong kind")
        << 0 << QByteArray(R"({"status":"ok","albums":"a"})") << false << QString();
  }
  void failures() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, business);
    QFETCH(QString, text);
    SimHttpFault fault{.path = "/fm.cgi", .params = kAlbums, .status = status};
    if (!body.isEmpty()) fault.body = body.toStdString();
    server().addFault(fault);
    const auto error = failureOf(_client->getAllAlbums());
    QVERIFY(error);
    QCOMPARE(isBusinessError(error), business);
    // For unreadable replies the wording belongs to the parser, so the test asks only that there
    // is some text to show.
    if (business)
      QCOMPARE(failureText(error), text);
    else
      QVERIFY(!failureText(error).isEmpty());
  }

  // A reply that stops arriving fails after the stall limit with a text that says so; one that
  // keeps arriving slowly is waited for past that limit; a body beyond 64 MiB is refused.
  void stalledOrHugeReplies_data() {
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qsizetype>("sent");
    QTest::addColumn<QString>("failure");  // empty: the listing arrives
    // Must be the same text as in stalledOrHugeReplies(), since the announced length and the
    // `sent` values are computed from this copy and the bytes are sent from the other.
    const QByteArray body = R"({"status":"ok","albums":["Album 1","Album 2"]})";
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(body.size());
    QTest::newRow("stops after the headers") << ok << qsizetype(0) << u"Nothing arrived"_s;
    // Ten bytes arrive over about 200 ms and then nothing. The limit therefore has to run from the
    // last arrival, not just cover the wait for the headers.
    QTest::newRow("stops in the body") << ok << qsizetype(10) << u"Nothing arrived"_s;
    QTest::newRow("slow but steady") << ok << body.size() << QString();
    // The header announces 65 MiB but only the short body would follow, so the refusal must come
    // from the announced length. A client that only counted received bytes would fail with the
    // stall text instead.
    QTest::newRow("announces more than 64 MiB")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(65 * 1024 * 1024))
        << body.size() << u"larger than 64 MiB"_s;
  }
  void stalledOrHugeReplies() {
    QFETCH(QByteArray, head);
    QFETCH(qsizetype, sent);
    QFETCH(QString, failure);
    const QByteArray body = R"({"status":"ok","albums":["Album 1","Album 2"]})";
    // One byte every 20 ms: the whole body takes about four stall limits.
    Timings timings;
    // The body is 46 bytes long and so takes about 920 ms at 20 ms a byte. Each gap stays far
    // below 250 ms, while the whole reply takes longer than that. A limit on the total time would
    // fail the steady row; a limit on silence does not.
    timings.replyStallLimit = std::chrono::milliseconds(250);
    Timings::set(timings);
    TricklePeer peer(head, body, std::chrono::milliseconds(20), sent);
    QVERIFY(peer.listen());
    ScopeLinkClient client(peer.root());
    if (failure.isEmpty()) {
      QCOMPARE(awaitTask(client.getAllAlbums()),
               (QList<AlbumItem>{{u"Album 1"_s}, {u"Album 2"_s}}));
    } else {
      const auto error = failureOf(client.getAllAlbums());
      QVERIFY(error);
      QVERIFY2(failureText(error).contains(failure), qPrintable(failureText(error)));
    }
    // Puts the usual limits back, since Timings is shared by the tests that run after this one.
    Timings::reset();
  }

  void transportFailureIsNotABusinessError() {
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    // Listening and closing again yields a port number on which nothing answers, so the connection
    // fails before there is any HTTP status or envelope to judge.
    closed.close();
    ScopeLinkClient client(QStringLiteral("http://127.0.0.1:%1/fm.cgi").arg(port));
    const auto error = failureOf(client.getAllAlbums());
    QVERIFY(error);
    QVERIFY(!isBusinessError(error));
    // A batch delete stops at the first request that gets no answer.
    QVERIFY(failureOf(client.deleteAlbums({QStringLiteral("a"), QStringLiteral("b")})));
  }

  void decoding_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("name");
    // The bytes C3 A4 are one character, "ä", in UTF-8 and two characters in ISO-8859-1. The same
    // body thus gives different names depending on the charset the client settles on.
    const QByteArray utf8Name = "Mond \xC3\xA4";
    QTest::newRow("utf-8") << QByteArray("application/json; charset=utf-8")
                           << QStringLiteral("Mond ä");
    // The charset must be recognised whatever the case of the parameter and its value, and with
    // quotes around the value.
    QTest::newRow("quoted, upper case")
        << QByteArray("application/json; Charset=\"UTF-8\"") << QStringLiteral("Mond ä");
    QTest::newRow("no charset: ISO-8859-1")
        << QByteArray("application/json") << QString::fromLatin1(utf8Name);
    QTest::newRow("unknown charset: ISO-8859-1")
        << QByteArray("application/json; charset=x-no-such") << QString::fromLatin1(utf8Name);
  }
  void decoding() {
    QFETCH(QByteArray, contentType);
    QFETCH(QString, name);
    server().addFault(reply(kAlbums, "{\"status\":\"ok\",\"albums\":[\"Mond \xC3\xA4\"]}",
                            contentType.toStdString()));
    const auto albums = awaitTask(_client->getAllAlbums());
    QCOMPARE(albums, QList<AlbumItem>{{name}});
  }

  void replyWithoutCharsetFromTheSimulator() {
    QVERIFY(QDir(_media->picturesDir()).rename(u"Album 1"_s, u"Mond ä"_s));
    server().addFault(SimHttpFault{.path = "/fm.cgi", .params = kAlbums, .withoutCharset = true});
    const auto albums = awaitTask(_client->getAllAlbums());
    // The renamed album is second because the listing is sorted and "Album 2" comes before "Mond".
    // Its name on disk is proper UTF-8; the two odd characters come from reading those bytes
    // without a charset.
    QCOMPARE(albums[1].name, QString::fromLatin1("Mond \xC3\xA4"));
  }

  void listings_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Strings>("expected");  // keys in order; empty list and "FAIL" for a failure
    // Plain code unit order, without regard to language or numbers: capitals come before small
    // letters, and "B10" comes before "B9" because "1" is less than "9".
    QTest::newRow("albums sorted by code units")
        << u"albums"_s << QByteArray(R"({"status":"ok","albums":["b","A","a","B10","B9"]})")
        << Strings{u"A"_s, u"B10"_s, u"B9"_s, u"a"_s, u"b"_s};
    // Sorting happens after the numbers have become text, which is why "12" comes before "5".
    QTest::newRow("album numbers become text")
        << u"albums"_s << QByteArray(R"({"status":"ok","albums":[5,"x",12]})")
        << Strings{u"12"_s, u"5"_s, u"x"_s};
    QTest::newRow("albums key absent")
        << u"albums"_s << QByteArray(R"({"status":"ok"})") << Strings{};
    QTest::newRow("albums null") << u"albums"_s << QByteArray(R"({"status":"ok","albums":null})")
                                 << Strings{};
    QTest::newRow("pictures by url")
        << u"pictures"_s
        << QByteArray(
               R"({"status":"ok","url_list":[{"url":"b.jpeg"},{"url":"B.jpeg"},{"url":"a.jpeg"}]})")
        << Strings{u"B.jpeg"_s, u"a.jpeg"_s, u"b.jpeg"_s};
    // One bad entry fails the whole listing; it is not skipped, which would hide a picture from
    // the user.
    QTest::newRow("picture without exif_type fails the listing")
        << u"pictures"_s
        << QByteArray(R"({"status":"ok","url_list":[{"url":"a","exif_list":[{"exif_val":1}]}]})")
        << Strings{u"FAIL"_s};
    // The reply has the newer video first, so the expected order appears only if the client sorts.
    // Times in this form sort by date even when compared as text.
    QTest::newRow("videos by mtime") << u"videos"_s << QByteArray(R"({"status":"ok","url_list":[
              {"url":"new.mp4","size":1,"mtime":"2024-01-02 10:00:00"},
              {"url":"old.mp4","size":2,"mtime":"2023-12-31 23:59:59"}]})")
                                     << Strings{u"old.mp4"_s, u"new.mp4"_s};
    // Videos are stricter than pictures here: pictureRecords() accepts a picture that has nothing
    // but its url.
    QTest::newRow("video without size fails the listing")
        << u"videos"_s << QByteArray(R"({"status":"ok","url_list":[{"url":"a.mp4","mtime":"x"}]})")
        << Strings{u"FAIL"_s};
  }
  void listings() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, body);
    QFETCH(Strings, expected);
    const auto params = kind == u"albums"_s ? kAlbums : kind == u"pictures"_s ? kPictures : kVideos;
    server().addFault(reply(params, body.toStdString()));
    Strings keys;
    std::exception_ptr error;
    // Caught by hand because the test needs either the keys or the failure, and failureOf() would
    // give only the latter.
    try {
      if (kind == u"albums"_s) {
        for (const auto& a : awaitTask(_client->getAllAlbums())) keys << a.name;
      } else if (kind == u"pictures"_s) {
        for (const auto& p : awaitTask(_client->getImagesInAlbum({QStringLiteral("x")})))
          keys << p.url;
      } else {
        for (const auto& v : awaitTask(_client->getVideosInFolder(QStringLiteral("x"))))
          keys << v.url;
      }
    } catch (...) {
      error = std::current_exception();
    }
    if (expected == Strings{u"FAIL"_s}) {
      QVERIFY(error);
      // The failing rows all say "ok" in the envelope, so what fails is the reading of a record,
      // and that must not look like a refusal by the telescope.
      QVERIFY(!isBusinessError(error));
    } else {
      QVERIFY2(!error, qPrintable(failureText(error)));
      QCOMPARE(keys, expected);
    }
  }

  void pictureRecords() {
    server().addFault(reply(kPictures, R"({"status":"ok","url_list":[
        {"url":"only.jpeg"},
        {"url":"obj.jpeg","size":3,"mtime":"m","exif_list":{"exif_type":"x"}},
        {"url":"same.jpeg","size":1,"mtime":"m","exif_list":[{"exif_type":"Gain","exif_val":80}]},
        {"url":"same.jpeg","size":2,"mtime":"m"}]})"));
    const auto pictures = awaitTask(_client->getImagesInAlbum({QStringLiteral("x")}));
    QCOMPARE(pictures.size(), 4);
    // The result is sorted by url, so "obj.jpeg" comes before "only.jpeg" although the reply has
    // them the other way round. An exif_list that is an object and not an array counts as empty
    // and does not fail the record.
    QCOMPARE(pictures[0],
             (ImageItem{.url = QStringLiteral("obj.jpeg"), .size = 3, .mtime = u"m"_s}));
    QVERIFY(pictures[0].exifList.isEmpty());
    QCOMPARE(pictures[1], (ImageItem{.url = QStringLiteral("only.jpeg")}));
    QVERIFY(pictures[1].exifList.isEmpty());
    QVERIFY(pictures[2] != pictures[3]);  // same name, different sizes
    // Both records have the same url, so their relative order is not relied on. The size tells
    // which one carries the exif entry.
    const auto& withExif = pictures[2].size == 1 ? pictures[2] : pictures[3];
    QCOMPARE(withExif.exifList.size(), 1);
    // The value keeps its JSON type: a number 80 would not equal the string "80".
    QVERIFY(withExif.exifList[0].exifVal == nlohmann::ordered_json(80));
  }

  void firmwareTextOnASuccessfulVideoListing() {
    server().failVideoListingWithFirmwareText("Videos 1");
    const auto error = failureOf(_client->getVideosInFolder(QStringLiteral("Videos 1")));
    QVERIFY(isBusinessError(error));
    // The caller gets the client's own constant as the text, so the user interface can show it
    // like any other business failure.
    QCOMPARE(failureText(error), ScopeLinkClient::kFirmwareTooOld);
    // Only that folder, and only the video listing.
    QCOMPARE(awaitTask(_client->getVideosInFolder(QStringLiteral("Videos 2"))).size(), 2);
  }

  // Names are query values: a space, "&", "=", "#", "+", "%" or "/" stay part of the name.
  void namesArePercentEncoded() {
    const QString album = QStringLiteral("M42 & M43 = #1 + 50% / ä");
    // The folder on disk holds the look-alike division slash where `album` has "/", so the two
    // names differ and the listing below finds no such album.
    QVERIFY(QDir(_media->picturesDir()).rename(u"Album 1"_s, u"M42 & M43 = #1 + 50% ∕ ä"_s));
    server().clearRequests();
    // "/" cannot be part of a folder name on disk, so the simulator knows no such album.
    QCOMPARE(failureText(failureOf(_client->getImagesInAlbum({album}))), u"No such album"_s);
    // A delete in an album whose name holds "/" is refused before anything is sent.
    failureOf(_client->deleteImages({album}, {QStringLiteral("a&name=b.jpeg")}));
    // Only the listing was sent, which shows that the refused delete left no trace on the wire,
    // not even its closing listing.
    QCOMPARE(server().requests().size(), 1u);
    const QString plain = QStringLiteral("M42 & M43 = #1 + 50% ä");
    failureOf(_client->deleteImages({plain}, {QStringLiteral("a&name=b.jpeg")}));
    const auto requests = server().requests();
    // The second delete adds two requests, the delete itself and the listing after it, to the one
    // already counted.
    QCOMPARE(requests.size(), 3u);
    QCOMPARE(QString::fromStdString(requests[0].param("dir")), album);
    for (size_t i = 1; i < requests.size(); ++i)
      QCOMPARE(QString::fromStdString(requests[i].param("dir")), plain);
    // Sent unencoded, the "&" would end the value after "a" and "name=b.jpeg" would be read as a
    // second parameter, so a different file could be deleted.
    QCOMPARE(requests[1].param("name"), std::string("a&name=b.jpeg"));
    QCOMPARE(requests[1].params.count("name"), 1u);
    // Looks at the raw target, because the decoded parameter does not show how a character was
    // written. A space, for example, must go out as "%20", and the "%" of "50%" as "%25".
    QVERIFY(QString::fromStdString(requests[0].target)
                .contains(u"dir=M42%20%26%20M43%20%3D%20%231%20%2B%2050%25%20%2F%20"_s));
  }

  void batchDeleteThenRelist() {
    const AlbumItem album{QStringLiteral("Album 1")};
    // Matches the delete of one picture only. An HTTP error for a single item does not stop the
    // batch, unlike a request that gets no answer, which ends it in
    // transportFailureIsNotABusinessError().
    server().addFault(SimHttpFault{
        .path = "/fm.cgi", .params = {{"op", "del"}, {"name", "IMG_0002.jpeg"}}, .status = 500});
    server().clearRequests();
    const auto left = awaitTask(_client->deleteImages(
        album, {QStringLiteral("IMG_0003.jpeg"), QStringLiteral("IMG_0002.jpeg"),
                QStringLiteral("missing.jpeg"), QStringLiteral("IMG_0001.jpeg")}));
    const auto requests = server().requests();
    // Four deletes, including the refused one and the one for a file that does not exist, and one
    // listing at the end.
    QCOMPARE(requests.size(), 5u);
    const std::vector<std::string> order{"IMG_0003.jpeg", "IMG_0002.jpeg", "missing.jpeg",
                                         "IMG_0001.jpeg"};
    // The deletes go out in the order the caller gave, which is deliberately not the sorted order
    // here.
    for (size_t i = 0; i < order.size(); ++i) {
      QCOMPARE(requests[i].param("op"), std::string("del"));
      QCOMPARE(requests[i].param("name"), order[i]);
    }
    QCOMPARE(requests[4].param("obj"), std::string("imagesOfAlbum"));
    // The refused item is still listed; the companions of the deleted pictures went with them.
    QCOMPARE(left.size(), 1);
    QCOMPARE(left[0].url, QStringLiteral("IMG_0002.jpeg"));
    // The caller named only the jpeg, yet its raw file is gone as well.
    QVERIFY(!QFile::exists(_media->picturesDir() + u"/Album 1/IMG_0001.raw"_s));
  }

  void batchDeletesOfEveryKind() {
    server().clearRequests();
    QCOMPARE(awaitTask(_client->deleteAlbums({})).size(), 2);  // only re-lists
    QCOMPARE(server().requests().size(), 1u);
    QCOMPARE(awaitTask(_client->deleteAlbums({QStringLiteral("Album 2")})),
             QList<AlbumItem>{{QStringLiteral("Album 1")}});
    QCOMPARE(awaitTask(_client->deleteVideoFolders({QStringLiteral("Videos 1")})),
             QList<VideoFolderItem>{{QStringLiteral("Videos 2")}});
    const auto videos = awaitTask(
        _client->deleteVideos({QStringLiteral("Videos 2")}, {QStringLiteral("VID_0003.mp4")}));
    QCOMPARE(videos.size(), 1);
    QCOMPARE(videos[0].url, QStringLiteral("VID_0004.mp4"));
    // The final listing's failure is the batch's failure.
    const auto error = failureOf(_client->deleteVideos({QStringLiteral("gone")}, {}));
    // With no names to delete, the only request is the listing, and it fails because the folder
    // does not exist. The batch must report that and not return an empty list.
    QCOMPARE(failureText(error), QStringLiteral("No such folder"));
  }

  void deleteAllFiles_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("failure");  // empty: success
    // Clearing has its own status codes, in which only 3 means success. 1 and 2 map to fixed texts
    // of the client; anything else falls back to the reply's msg, or to "Unknown error" when there
    // is none. "ok", which means success in a listing, is therefore a failure here.
    QTest::newRow("1: in progress")
        << 0 << QByteArray(R"({"status":"1"})") << ScopeLinkClient::kClearInProgress;
    QTest::newRow("2: failed") << 0 << QByteArray(R"({"status":"2"})")
                               << ScopeLinkClient::kClearFailed;
    QTest::newRow("3: cleared") << 0 << QByteArray(R"({"status":"3"})") << QString();
    QTest::newRow("3 as a number") << 0 << QByteArray(R"({"status":3})") << QString();
    QTest::newRow("ok is not success")
        << 0 << QByteArray(R"({"status":"ok"})") << u"Unknown error"_s;
    QTest::newRow("other with msg")
        << 0 << QByteArray(R"({"status":"ok","msg":"No card"})") << u"No card"_s;
    QTest::newRow("HTTP error") << 503 << QByteArray() << u"Service Unavailable"_s;
  }
  void deleteAllFiles() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, failure);
    SimHttpFault fault{.path = "/fm.cgi", .params = kClear, .status = status};
    if (!body.isEmpty()) fault.body = body.toStdString();
    server().addFault(fault);
    const auto error = failureOf(_client->deleteAllFiles());
    if (failure.isEmpty()) {
      QVERIFY(!error);
    } else {
      // A status code in the body and an HTTP error such as 503 both count as the service's own
      // answer, so the caller handles them alike.
      QVERIFY(isBusinessError(error));
      QCOMPARE(failureText(error), failure);
    }
  }

  // The exact request of every operation: parameters in their order, names percent-encoded.
  void queryStrings_data() {
    // The column holds an index, because a QueryRow contains a std::function and is not a type
    // QTest can carry as test data. The run looks the row up again in queryRows().
    QTest::addColumn<int>("row");
    const auto rows = queryRows();
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) QTest::newRow(rows[i].name) << i;
  }
  void queryStrings() {
    QFETCH(int, row);
    const QueryRow r = queryRows()[row];
    server().clearRequests();
    r.run(*_client);
    QStringList targets;
    for (const auto& request : server().requests())
      targets << QString::fromStdString(request.target);
    QCOMPARE(targets, r.targets);
  }

  // The file service answers 200 or fails: a redirect is not followed, wherever it points.
  void redirectsAreNotFollowed_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("listing") << u"listing"_s;
    QTest::newRow("delete") << u"delete"_s;
    QTest::newRow("download") << u"download"_s;
  }
  void redirectsAreNotFollowed() {
    QFETCH(QString, kind);
    const std::string root = _media->rootUrl().toStdString();
    server().clearRequests();
    if (kind == u"listing"_s) {
      server().addFault({.path = "/fm.cgi",
                         .params = kAlbums,
                         .status = 302,
                         .location = root + "?op=video&obj=folders"});
      const auto error = failureOf(_client->getAllAlbums());
      QVERIFY(error);
      QVERIFY(isBusinessError(error));
      // The redirect is treated like any other status that is not a success, so its reason phrase
      // becomes the failure text.
      QCOMPARE(failureText(error), u"Found"_s);
    } else if (kind == u"delete"_s) {
      // Followed, the redirect would delete the other album.
      server().addFault({.path = "/fm.cgi",
                         .params = {{"op", "del"}, {"dir", "Album 1"}},
                         .status = 307,
                         .location = root + "?op=del&obj=image_folder&dir=Album%202"});
      // The redirected delete counts as a refused item: both albums are still there, and the batch
      // goes on to its listing without reporting a failure.
      QCOMPARE(awaitTask(_client->deleteAlbums({u"Album 1"_s})),
               (QList<AlbumItem>{{u"Album 1"_s}, {u"Album 2"_s}}));
    } else {
      server().addFault({.path = "/fm.cgi",
                         .params = {{"op", "file"}, {"name", "VID_0001.mp4"}},
                         .status = 302,
                         .location = root + "?op=file&obj=video&dir=Videos%201&name=VID_0002.mp4"});
      QTemporaryDir target;
      const TransferSummary copied = copyFiles(media_mirror::videoItems(
          _media->rootUrl(), u"Videos 1"_s, VideoItem{.url = u"VID_0001.mp4"_s, .size = 5000},
          target.path(), nullptr));
      QCOMPARE(copied.failed, 1);
      // value(0) gives an empty entry when there are no failures, so the check below fails with a
      // message where plain indexing would go out of bounds.
      const QString error = copied.failures.value(0).second;
      QVERIFY2(error.contains(u"302 Found"_s), qPrintable(error));
      QCOMPARE(filesBelow(target.path()), QStringList());
    }
    // The server counts every request, so a followed redirect would show up as one more. The
    // delete has two because of the listing that ends the batch.
    QCOMPARE(server().requests().size(), kind == u"delete"_s ? 2u : 1u);
  }

  // A status without a reason phrase (HTTP/2) still fails with a text: the standard phrase.
  void statusWithoutReasonPhrase_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<QString>("text");
    QTest::newRow("listing, 404") << u"listing"_s << QByteArray("HTTP/1.1 404 ") << u"Not Found"_s;
    QTest::newRow("clear all, 503")
        << u"clear"_s << QByteArray("HTTP/1.1 503 ") << u"Service Unavailable"_s;
    QTest::newRow("version file, 404")
        << u"version"_s << QByteArray("HTTP/1.1 404 ") << u"Not Found"_s;
    QTest::newRow("version file, 502")
        << u"version"_s << QByteArray("HTTP/1.1 502 ") << u"Bad Gateway"_s;
    // With neither a phrase from the server nor a standard one for 599, the text falls back to the
    // number, so it is never empty.
    QTest::newRow("code without a standard phrase")
        << u"listing"_s << QByteArray("HTTP/1.1 599 ") << u"HTTP status 599"_s;
    // The server's own phrase wins over the standard "Not Found", which is used only to fill a
    // gap.
    QTest::newRow("a reason phrase is kept")
        << u"version"_s << QByteArray("HTTP/1.1 404 Nothing here") << u"Nothing here"_s;
  }
  void statusWithoutReasonPhrase() {
    QFETCH(QString, operation);
    QFETCH(QByteArray, statusLine);
    QFETCH(QString, text);
    FixedReplyPeer peer(statusLine);
    QVERIFY(peer.listen());
    // UpdateServerClient is given no address here, so the override is what leads it to the peer.
    // It has to be in place before the request is started.
    Endpoints::setOverride(EndpointOverride{.updateServerBase = peer.base()});
    ScopeLinkClient client(peer.base() + u"/fm.cgi"_s);
    std::exception_ptr error;
    if (operation == u"listing"_s)
      error = failureOf(client.getAllAlbums());
    else if (operation == u"clear"_s)
      error = failureOf(client.deleteAllFiles());
    else
      error = failureOf(UpdateServerClient().getLatestVersion(u"CAM"_s));
    // Cleared before the checks, because a failing QVERIFY returns at once and would leave the
    // override in force for later tests.
    Endpoints::clearOverride();
    QVERIFY(error);
    QVERIFY(isBusinessError(error));
    QCOMPARE(failureText(error), text);
  }

  void deleteAllFilesClearsTheTelescope() {
    QCOMPARE(awaitTask(_client->deleteAllFiles()), 0);
    // An emptied telescope gives successful, empty listings, not failures.
    QVERIFY(awaitTask(_client->getAllAlbums()).isEmpty());
    QVERIFY(awaitTask(_client->getAllVideoFolders()).isEmpty());
  }
};

TELVANE_GUILESS_TEST_MAIN(ScopeLinkClientTest)
#include "scopelink_client_test.moc"
