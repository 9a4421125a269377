// The PC firmware file server: files below its folder by GET and HEAD only, nothing outside it
// (traversal, encoded traversal, symbolic links leading out, directories), and the choice of the
// address it serves on.
#include "telescope_home/model/firmware_file_server.h"

#include "network/endpoints.h"
#include "support/await_task.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "telescope_home/metatypes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace fs = std::filesystem;
using Address = FirmwareFileServer::InterfaceAddress;

// Names the nested list for Qt's meta-type system, so that addressChoice_data() can use it as a
// column.
Q_DECLARE_METATYPE(QList<QList<Address>>)

namespace {

void writeFile(const QString& path, const QByteArray& content) {
  // Creates missing parent folders, so callers can name nested paths directly.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(content);
}

// A status of 0 means no HTTP answer was read, for example because the connection was refused;
// sharedServerIsReused() relies on that.
struct Reply {
  int status = 0;
  QByteArray head;
  QByteArray body;
};

// One request written as it is (no client normalises the target), read to the end.
Reply rawRequest(quint16 port, const QByteArray& method, const QByteArray& target) {
  QTcpSocket socket;
  socket.connectToHost(QStringLiteral("127.0.0.1"), port);
  if (!socket.waitForConnected(5000)) return {};
  // "Connection: close" asks the server to hang up after its answer, which ends the read loop; the
  // zero length tells it that a POST or PUT has no body to wait for.
  socket.write(method + ' ' + target +
               " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
  QByteArray all;
  // The server closes the connection after its answer; give up after 10 s in all.
  QDeadlineTimer deadline(10000);
  while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired() &&
         socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
    all += socket.readAll();
  // Bytes that arrived together with the disconnect are still buffered when the loop ends.
  all += socket.readAll();
  Reply r;
  // Without a blank line split is -1: left(-1) then keeps everything as the head, and the body
  // stays empty.
  const qsizetype split = all.indexOf("\r\n\r\n");
  r.head = all.left(split);
  r.body = split >= 0 ? all.mid(split + 4) : QByteArray();
  // "HTTP/1.1 200 OK" splits into "HTTP/1.1", "200" and so on, so the code is element 1. An empty
  // answer gives a single element and leaves the status at 0.
  const QList<QByteArray> statusLine = r.head.split(' ');
  if (statusLine.size() > 1) r.status = statusLine[1].toInt();
  return r;
}

}  // namespace

// The tests share one server and one folder tree, both made in initTestCase(), so a test must
// leave the files unchanged and _server running.
class FirmwareFileServerTest : public QObject {
  Q_OBJECT

  QTemporaryDir _dir;
  // The served folder lies one level below the temporary one, so that a single ".." would reach
  // the files placed outside it.
  QString _root;
  std::shared_ptr<FirmwareFileServer> _server;

 private Q_SLOTS:
  void initTestCase() {
    useTestEnvironment();
    _root = _dir.path() + QStringLiteral("/Telvane");
    // Big enough to need many reads, and the space in the name has to be encoded as %20 in a URL.
    writeFile(_root + QStringLiteral("/SIM_CAM/cam 1.bin"), QByteArray(300000, 'c'));
    writeFile(_root + QStringLiteral("/SIM_CAM/small.bin"), QByteArrayLiteral("small"));
    writeFile(_dir.path() + QStringLiteral("/secret.txt"), QByteArrayLiteral("secret"));
    // This folder's path begins with the served folder's path, so a plain text prefix check would
    // take it for inside.
    writeFile(_dir.path() + QStringLiteral("/Telvane-other/x.bin"), QByteArrayLiteral("other"));
    // Links: one leading out of the folder, one staying inside it.
    QVERIFY(QFile::link(_dir.path() + QStringLiteral("/secret.txt"),
                        _root + QStringLiteral("/SIM_CAM/out.bin")));
    // Through this link /up/secret.txt names an existing file without any "..".
    QVERIFY(QFile::link(_dir.path(), _root + QStringLiteral("/up")));
    QVERIFY(QFile::link(_root + QStringLiteral("/SIM_CAM/small.bin"),
                        _root + QStringLiteral("/SIM_CAM/in.bin")));
    // Port 0 lets the system pick a free port, so test programs running side by side do not
    // collide; port() tells which one it was.
    _server =
        test_support::awaitTask(FirmwareFileServer::start(_root, QStringLiteral("127.0.0.1"), 0));
    QVERIFY(_server);
  }
  void cleanupTestCase() { _server.reset(); }

  void servesFilesByGetAndHead() {
    const Reply get = rawRequest(_server->port(), "GET", "/SIM_CAM/cam%201.bin");
    QCOMPARE(get.status, 200);
    QCOMPARE(get.body, QByteArray(300000, 'c'));
    const Reply head = rawRequest(_server->port(), "HEAD", "/SIM_CAM/cam%201.bin");
    QCOMPARE(head.status, 200);
    QVERIFY(head.head.contains("Content-Length: 300000"));
    QVERIFY(head.body.isEmpty());
    // in.bin is a link whose target is inside the folder, so it is served like a plain file.
    QCOMPARE(rawRequest(_server->port(), "GET", "/SIM_CAM/in.bin").body,
             QByteArrayLiteral("small"));
    QCOMPARE(_server->packageUrl(QStringLiteral("SIM_CAM"), QStringLiteral("cam 1.bin")),
             _server->baseUrl() + QStringLiteral("SIM_CAM/cam%201.bin"));
  }

  // The traversal and link rows aim at files that exist, so a refusal cannot come from a missing
  // file. The POST to PATCH rows name a file that GET does serve, which leaves the method as the
  // reason.
  void refusesEverythingElse_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("parent") << QByteArray("GET") << QByteArray("/../secret.txt");
    QTest::newRow("parent inside") << QByteArray("GET") << QByteArray("/SIM_CAM/../../secret.txt");
    QTest::newRow("encoded parent") << QByteArray("GET") << QByteArray("/%2e%2e/secret.txt");
    QTest::newRow("encoded slash") << QByteArray("GET") << QByteArray("/..%2fsecret.txt");
    QTest::newRow("backslash") << QByteArray("GET") << QByteArray("/..%5csecret.txt");
    // Dropping one leading slash would leave the absolute path /etc/passwd.
    QTest::newRow("absolute in path") << QByteArray("GET") << QByteArray("//etc/passwd");
    QTest::newRow("sibling folder") << QByteArray("GET") << QByteArray("/../Telvane-other/x.bin");
    QTest::newRow("link to a file outside") << QByteArray("GET") << QByteArray("/SIM_CAM/out.bin");
    QTest::newRow("link to a folder outside") << QByteArray("GET") << QByteArray("/up/secret.txt");
    QTest::newRow("folder listing") << QByteArray("GET") << QByteArray("/SIM_CAM/");
    QTest::newRow("root listing") << QByteArray("GET") << QByteArray("/");
    QTest::newRow("missing") << QByteArray("GET") << QByteArray("/SIM_CAM/none.bin");
    // Decoded, %00 ends a C string, so a careless open would see small.bin, which exists.
    QTest::newRow("nul") << QByteArray("GET") << QByteArray("/SIM_CAM/small.bin%00.txt");
    QTest::newRow("POST") << QByteArray("POST") << QByteArray("/SIM_CAM/small.bin");
    QTest::newRow("PUT") << QByteArray("PUT") << QByteArray("/SIM_CAM/small.bin");
    QTest::newRow("DELETE") << QByteArray("DELETE") << QByteArray("/SIM_CAM/small.bin");
    QTest::newRow("PATCH") << QByteArray("PATCH") << QByteArray("/SIM_CAM/small.bin");
    QTest::newRow("OPTIONS") << QByteArray("OPTIONS") << QByteArray("/SIM_CAM/small.bin");
    QTest::newRow("PROPFIND") << QByteArray("PROPFIND") << QByteArray("/SIM_CAM/");
  }
  void refusesEverythingElse() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    const Reply r = rawRequest(_server->port(), method, target);
    // Any 4xx or 5xx code will do, but no answer at all (status 0) fails; the head is printed to
    // show what came instead.
    QVERIFY2(r.status >= 400, r.head.constData());
    // These words are the contents of the fixture files. Since some targets contain them too, an
    // error page that repeats the requested path also fails here.
    QVERIFY(!r.body.contains("secret"));
    QVERIFY(!r.body.contains("other"));
    QVERIFY(!r.body.contains("small"));
    // The package is still there and unchanged.
    QCOMPARE(rawRequest(_server->port(), "GET", "/SIM_CAM/small.bin").body,
             QByteArrayLiteral("small"));
  }

  void resolveStaysInsideTheFolder() {
    // The root is passed with the links in its own path resolved, as the temporary folder may
    // itself be reached through one.
    const fs::path root = fs::canonical(_root.toStdString());
    QVERIFY(FirmwareFileServer::resolve(root, "/SIM_CAM/small.bin"));
    // Several of these would open small.bin if handed to the file system; resolve() must still
    // refuse empty and "." segments, a missing leading slash, and folders.
    for (const char* path : {"", "/", "SIM_CAM/small.bin", "/SIM_CAM//small.bin",
                             "/./SIM_CAM/small.bin", "/SIM_CAM/./small.bin", "/SIM_CAM"})
      QVERIFY2(!FirmwareFileServer::resolve(root, path), path);
  }

  void startFailsWithoutFolderOrPort() {
    QVERIFY(!test_support::awaitTask(FirmwareFileServer::start(
        _dir.path() + QStringLiteral("/none"), QStringLiteral("127.0.0.1"), 0)));
    // The port is held: a second server must not share it.
    QVERIFY(!test_support::awaitTask(
        FirmwareFileServer::start(_root, QStringLiteral("127.0.0.1"), _server->port())));
  }

  // A shared server is reused until it is released (then nothing listens on its port any more)
  // or every shared server is stopped.
  void sharedServerIsReused() {
    // The arguments are the same for each call, so whether a server is reused depends on what was
    // stopped or released in between.
    const auto shared = [this] {
      return test_support::awaitTask(
          FirmwareFileServer::shared(_root, QStringLiteral("127.0.0.1"), 0));
    };
    auto a = shared();
    QVERIFY(a);
    QCOMPARE(shared(), a);
    FirmwareFileServer::stopShared();
    auto c = shared();
    // a still holds the stopped server, so its address cannot be taken by the new one and the
    // pointer comparison is reliable.
    QVERIFY(c && c != a);
    QCOMPARE(rawRequest(c->port(), "GET", "/SIM_CAM/small.bin").body, QByteArrayLiteral("small"));
    // c keeps its pointer after the release, so the refused connection below shows that release()
    // closes the port without waiting for the last owner.
    FirmwareFileServer::release(c);
    QCOMPARE(rawRequest(c->port(), "GET", "/SIM_CAM/small.bin").status, 0);  // refused
    auto d = shared();
    QVERIFY(d && d != c);
    FirmwareFileServer::stopShared();
  }

  void addressChoice_data() {
    QTest::addColumn<QList<QList<Address>>>("interfaces");
    QTest::addColumn<QString>("telescope");
    QTest::addColumn<std::optional<QString>>("expected");
    const auto a = [](const char* ip, int prefix) {
      return Address{QHostAddress(QString::fromLatin1(ip)), prefix};
    };
    const QList<Address> ethernet{a("192.168.1.20", 24), a("fd00::20", 64)};
    const QList<Address> telescopeWifi{a("fe80::1", 64), a("10.0.0.5", 24)};
    const QList<Address> usb{a("192.168.88.10", 24)};
    QTest::newRow("telescope Wi-Fi behind Ethernet")
        << QList{ethernet, telescopeWifi} << "10.0.0.1"
        << std::optional<QString>(QStringLiteral("10.0.0.5"));
    QTest::newRow("USB telescope") << QList{ethernet, telescopeWifi, usb} << "192.168.88.1"
                                   << std::optional<QString>(QStringLiteral("192.168.88.10"));
    QTest::newRow("no subnet holds it: first address of the first interface")
        << QList{ethernet, telescopeWifi} << "172.16.0.1"
        << std::optional<QString>(QStringLiteral("192.168.1.20"));
    // The first interface has nothing usable, so the fallback moves on to the second and skips its
    // fe80::1 as well.
    QTest::newRow("loopback and link-local do not count")
        << QList{QList{a("127.0.0.1", 8), a("fe80::2", 64)}, telescopeWifi} << "172.16.0.1"
        << std::optional<QString>(QStringLiteral("10.0.0.5"));
    QTest::newRow("no address") << QList{QList{a("127.0.0.1", 8)}, QList<Address>{}} << "10.0.0.1"
                                << std::optional<QString>();
  }
  void addressChoice() {
    QFETCH(QList<QList<Address>>, interfaces);
    QFETCH(QString, telescope);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(FirmwareFileServer::chooseAddress(interfaces, QHostAddress(telescope)), expected);
  }

  void loopbackTelescopeIsServedOnLoopback() {
    Endpoints::setOverride(EndpointOverride{.host = QStringLiteral("127.0.0.1")});
    QCOMPARE(FirmwareFileServer::serveAddressFor(QStringLiteral("10.0.0.1")),
             std::optional<QString>(QStringLiteral("127.0.0.1")));
    // This replaces the whole override, so host is back at its default and the bind host alone
    // sets the result.
    Endpoints::setOverride(EndpointOverride{.firmwareBindHost = QStringLiteral("127.0.0.2")});
    QCOMPARE(FirmwareFileServer::serveAddressFor(QStringLiteral("10.0.0.1")),
             std::optional<QString>(QStringLiteral("127.0.0.2")));
    // Otherwise the override would stay in force after this test.
    Endpoints::clearOverride();
  }
};

TELVANE_GUILESS_TEST_MAIN(FirmwareFileServerTest)
#include "firmware_file_server_test.moc"
