/*
 * Serves one folder over HTTP from a background thread and works out the address and URLs under
 * which the telescope reaches it. bind() opens the port on the calling thread and then launches
 * the server thread; start() awaits the outcome, and shared() also records the result in a
 * process-wide registry. The object and its thread communicate through a Runner whose outcome
 * settles once, so a late start and a give-up cannot both win. Requests pass through resolve()
 * before a file is opened. Registry access needs registryMutex(), and stopping happens outside
 * that lock.
 */
#include "telescope_home/model/firmware_file_server.h"

#include "network/endpoints.h"
#include "util/fs_path.h"
#include "util/log.h"
#include "util/timings.h"

#include <httplib.h>
#include <qcoro/qcorofuture.h>
#include <QCoreApplication>
#include <QFuture>
#include <QNetworkInterface>
#include <QPromise>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Upper bound for one read, so a response holds at most this much of the file in its buffer,
// whatever the file's size.
constexpr size_t kFirmwareFileServerChunk = 256 * 1024;

bool counts(const QHostAddress& ip) {
  return !ip.isNull() && !ip.isLoopback() && !ip.isLinkLocal();
}

// A 405 answer has to name the permitted methods in its Allow header.
void refuseMethod(const httplib::Request&, httplib::Response& res) {
  res.status = 405;
  res.set_header("Allow", "GET, HEAD");
}

// Guards registry() and must be held around each use of it. It does not cover beforeServingHook().
std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}
std::function<void()>& beforeServingHook() {
  static std::function<void()> hook;
  return hook;
}

// These strong references keep a shared server running after the page that asked for it has
// dropped its own.
std::vector<std::shared_ptr<FirmwareFileServer>>& registry() {
  static std::vector<std::shared_ptr<FirmwareFileServer>> servers;
  return servers;
}

}  // namespace

// What the server's thread shares with the object: the library's server and the outcome of the
// start, settled once, by whichever comes first: the thread beginning to serve, the thread
// ending without serving, or the object giving up on it (time limit, stop).
struct FirmwareFileServer::Runner {
  // The outcome leaves pending once and then stays as it is; serving does not turn into abandoned
  // when the server stops later.
  enum class Outcome { pending, serving, abandoned };

  httplib::Server server;
  std::mutex mutex;
  Outcome outcome = Outcome::pending;
  QPromise<bool> started;  // true once serving, false when abandoned

  Runner() { started.start(); }

  // Settles the outcome unless it is settled; returns the outcome in force.
  Outcome settle(Outcome wanted) {
    // The lock makes the check, the change and the promise's single result one step. If the time
    // limit settles abandoned first, the thread asking for serving gets abandoned back and knows
    // it has to stop.
    std::lock_guard lock(mutex);
    if (outcome == Outcome::pending) {
      outcome = wanted;
      started.addResult(wanted == Outcome::serving);
      started.finish();
    }
    return outcome;
  }
};

// The timeout fires in the calling thread's event loop, so that loop must be running. The lambda
// shares ownership of the runner, and destroying the returned timer cancels the limit. A timeout
// after the outcome is settled changes nothing.
std::unique_ptr<QTimer> FirmwareFileServer::giveUpAfter(std::shared_ptr<Runner> runner,
                                                        std::chrono::milliseconds limit) {
  auto timer = std::make_unique<QTimer>();
  timer->setSingleShot(true);
  QObject::connect(timer.get(), &QTimer::timeout, timer.get(),
                   [runner] { runner->settle(Runner::Outcome::abandoned); });
  timer->start(limit);
  return timer;
}

// A std::thread that is still joinable when destroyed terminates the process; stop() joins or
// detaches it first.
FirmwareFileServer::~FirmwareFileServer() {
  stop();
}

void FirmwareFileServer::stop() {
  // There is no runner when bind() gave up before it had a port, so there is no thread to end
  // either.
  if (!_runner) return;
  // This both asks and acts: a pending start becomes abandoned, while a server that has come to
  // serve answers serving and goes on to the join below.
  if (_runner->settle(Runner::Outcome::abandoned) == Runner::Outcome::abandoned) {
    // Its thread never came to serve (it may still be on its way): it stops by itself when it
    // gets there, so nobody waits for it here.
    if (_thread.joinable()) _thread.detach();
    return;
  }
  // Stopping makes listen_after_bind() return on the server's thread, which lets the join finish.
  // The order matters, as joining first would wait for a loop nobody ends. For the same reason
  // this must not run on the server's own thread.
  _runner->server.stop();
  if (_thread.joinable()) _thread.join();
}

// `root` must already be canonical, because it is compared component by component with the
// canonical path of the file.
std::optional<fs::path> FirmwareFileServer::resolve(const fs::path& root,
                                                    const std::string& requestPath) {
  if (requestPath.size() < 2 || requestPath.front() != '/') return std::nullopt;
  // A backslash separates components on Windows, where the split at "/" below would overlook it,
  // and a NUL would cut the path short in system calls.
  if (requestPath.find('\\') != std::string::npos || requestPath.find('\0') != std::string::npos)
    return std::nullopt;
  fs::path relative;
  size_t start = 1;
  // The "<=" lets a trailing slash produce one last empty part. For "/a/" (size 3) the second
  // round starts at 3, finds an empty part and refuses the path; for "/a" the loop ends after "a".
  while (start <= requestPath.size()) {
    size_t end = requestPath.find('/', start);
    if (end == std::string::npos) end = requestPath.size();
    const std::string part = requestPath.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    relative /= part;
    start = end + 1;
  }
  std::error_code ec;
  // This follows symbolic links and also fails for a path that does not exist, so a missing file
  // ends here.
  const fs::path file = fs::canonical(root / relative, ec);
  if (ec) return std::nullopt;
  // The file must lie below the folder once every link is followed.
  const auto [rootEnd, fileIt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  // Every component of the root must match, with at least one left over. With root /srv/fw, the
  // file /srv/fw2/x differs at "fw2", though a plain text prefix test would accept it.
  if (rootEnd != root.end() || fileIt == file.end()) return std::nullopt;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  return file;
}

std::shared_ptr<FirmwareFileServer> FirmwareFileServer::bind(const QString& root,
                                                             const QString& address, quint16 port) {
  std::error_code ec;
  // Resolved once and captured by the handler, while `_root` keeps the caller's spelling, which
  // findShared() compares.
  const fs::path canonicalRoot = fs::canonical(toFsPath(root), ec);
  if (ec || !fs::is_directory(canonicalRoot, ec)) return nullptr;

  // The constructor is private, so std::make_shared cannot reach it.
  std::shared_ptr<FirmwareFileServer> self(new FirmwareFileServer);
  self->_root = root;
  self->_address = address;
  auto runner = std::make_shared<Runner>();
  httplib::Server& server = runner->server;

  // GET (and HEAD, which the library answers from the same handler without a body).
  server.Get(".*", [canonicalRoot](const httplib::Request& req, httplib::Response& res) {
    const auto file = resolve(canonicalRoot, req.path);
    if (!file) {
      // Each reason for refusing a path gets the same answer.
      res.status = 404;
      return;
    }
    // One stream per response, read in chunks as the peer takes them.
    auto open = std::make_shared<std::ifstream>(*file, std::ios::binary);
    std::error_code sizeError;
    const auto size = fs::file_size(*file, sizeError);
    if (!*open || sizeError) {
      res.status = 404;
      return;
    }
    res.set_content_provider(static_cast<size_t>(size), "application/octet-stream",
                             [open](size_t offset, size_t length, httplib::DataSink& sink) {
                               // `length` is what remains to be sent, and the library calls again
                               // from the new offset until it is done. A file of 600 KiB goes out
                               // as 256, 256 and 88 KiB.
                               std::vector<char> buffer(std::min(length, kFirmwareFileServerChunk));
                               open->seekg(static_cast<std::streamoff>(offset));
                               open->read(buffer.data(),
                                          static_cast<std::streamsize>(buffer.size()));
                               const std::streamsize n = open->gcount();
                               // Nothing could be read although bytes are still owed, for example
                               // because the file shrank after its size was announced. Returning
                               // false breaks off the response instead of passing it off as
                               // complete.
                               if (n <= 0) return false;
                               return sink.write(buffer.data(), static_cast<size_t>(n));
                             });
  });
  server.Post(".*", refuseMethod);
  server.Put(".*", refuseMethod);
  server.Patch(".*", refuseMethod);
  server.Delete(".*", refuseMethod);
  server.Options(".*", refuseMethod);
#ifndef _WIN32
  // The library's default on Linux is SO_REUSEPORT, which lets a second listener share a port
  // that is in use; a held port must make the start fail instead.
  server.set_socket_options([](socket_t sock) {
    // On Linux this allows binding again while old connections of the port linger, yet still fails
    // if another socket is listening on it.
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
#endif
  server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    qCDebug(lcUpgrade).noquote() << "firmware file server:" << QString::fromStdString(req.method)
                                 << QString::fromStdString(req.target) << res.status
                                 << QString::fromStdString(req.remote_addr);
  });

  // The library asks for its task queue when its accept loop begins, already running: that is
  // when the server serves. A start given up meanwhile stops it there (stop() works from then).
  server.new_task_queue = [queue = server.new_task_queue, r = runner.get()] {
    // `r` is a plain pointer because the Runner owns the server that holds this lambda; a shared
    // pointer would form a cycle and keep both alive.
    if (!r->server.is_running()) qCWarning(lcUpgrade) << "firmware file server: not running yet";
    if (r->settle(Runner::Outcome::serving) == Runner::Outcome::abandoned) r->server.stop();
    // The library's own factory, captured before it was replaced, still supplies the queue, also
    // when the server has just been told to stop.
    return queue();
  };

  const std::string host = address.toStdString();
  // Binding happens here and not on the thread, so a port in use is reported at once and baseUrl()
  // has the real port before serving begins.
  if (port == 0) {
    const int bound = server.bind_to_any_port(host);
    if (bound <= 0) return nullptr;
    self->_port = static_cast<quint16>(bound);
  } else {
    if (!server.bind_to_port(host, port)) return nullptr;
    self->_port = port;
  }
  self->_runner = runner;
  // The thread holds the runner and not the object, so the object can be destroyed while a
  // detached thread is still on its way. The handlers are registered by now, since the thread uses
  // the server from here on.
  self->_thread = std::thread([runner, hook = beforeServingHook()] {
    if (hook) hook();
    runner->server.listen_after_bind();
    // Ended without serving (or after serving: then this changes nothing).
    runner->settle(Runner::Outcome::abandoned);
  });
  return self;
}

QCoro::Task<std::shared_ptr<FirmwareFileServer>> FirmwareFileServer::start(QString root,
                                                                           QString address,
                                                                           quint16 port) {
  std::shared_ptr<FirmwareFileServer> self = bind(root, address, port);
  if (!self) co_return std::shared_ptr<FirmwareFileServer>();
  // The timer lives in the coroutine's frame, so it covers the wait below and is cancelled on
  // return.
  const auto limit = giveUpAfter(self->_runner, Timings::current().firmwareServerStartLimit);
  QFuture<bool> started = self->_runner->started.future();
  // Suspends without blocking the thread. If the outcome was settled before this point, the future
  // is already finished.
  const bool serving = co_await started;
  if (!serving) {
    qCWarning(lcUpgrade).noquote()
        << "firmware file server on" << self->baseUrl() << "did not come to serve";
    co_return std::shared_ptr<FirmwareFileServer>();  // abandoned: its thread stops by itself
  }
  qCInfo(lcUpgrade).noquote() << "firmware file server on" << self->baseUrl() << "for" << root;
  co_return self;
}

namespace {
// Folder and address are compared as text, so two spellings of one folder count as different. Port
// 0 accepts a server on whichever port it got.
std::shared_ptr<FirmwareFileServer> findShared(const QString& root, const QString& address,
                                               quint16 port) {
  std::lock_guard lock(registryMutex());
  for (const auto& s : registry()) {
    if (s->root() == root && s->address() == address && (port == 0 || s->port() == port)) return s;
  }
  return nullptr;
}

// The exit routine is registered whenever the list goes from empty to filled, so possibly more
// than once; an extra stopShared() finds an empty list and does nothing.
void addShared(std::shared_ptr<FirmwareFileServer> server) {
  std::lock_guard lock(registryMutex());
  if (registry().empty() && QCoreApplication::instance())
    qAddPostRoutine(&FirmwareFileServer::stopShared);
  registry().push_back(std::move(server));
}
}  // namespace

QCoro::Task<std::shared_ptr<FirmwareFileServer>> FirmwareFileServer::shared(QString root,
                                                                            QString address,
                                                                            quint16 port) {
  if (auto running = findShared(root, address, port)) co_return running;
  auto starting = start(root, address, port);
  std::shared_ptr<FirmwareFileServer> server = co_await starting;
  // A failed start is not recorded, so the next call tries again.
  if (server) addShared(server);
  co_return server;
}

void FirmwareFileServer::release(const std::shared_ptr<FirmwareFileServer>& server) {
  if (!server) return;
  {
    // The lock covers just the removal. stop() may wait for the server's thread, and other callers
    // should not be held up meanwhile.
    std::lock_guard lock(registryMutex());
    auto& servers = registry();
    servers.erase(std::remove(servers.begin(), servers.end(), server), servers.end());
  }
  server->stop();
  qCInfo(lcUpgrade).noquote() << "firmware file server on" << server->baseUrl() << "stopped";
}

void FirmwareFileServer::stopShared() {
  std::vector<std::shared_ptr<FirmwareFileServer>> servers;
  {
    std::lock_guard lock(registryMutex());
    // Taking the whole list under the lock leaves the registry empty and lets the servers stop
    // without holding it.
    servers.swap(registry());
  }
  for (const auto& s : servers) s->stop();
}

QString FirmwareFileServer::baseUrl() const {
  QString host = _address;
  if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']');
  return QStringLiteral("http://") + host + QLatin1Char(':') + QString::number(_port) +
         QLatin1Char('/');
}

QString FirmwareFileServer::packageUrl(const QString& name, const QString& fileName) const {
  // Encoding the two parts separately keeps the slash between them a separator, while "a b"
  // becomes "a%20b".
  return baseUrl() + QString::fromLatin1(QUrl::toPercentEncoding(name)) + QLatin1Char('/') +
         QString::fromLatin1(QUrl::toPercentEncoding(fileName));
}

std::optional<QString> FirmwareFileServer::chooseAddress(
    const QList<QList<InterfaceAddress>>& interfaces, const QHostAddress& telescope) {
  // The interface whose subnet holds the telescope first.
  if (!telescope.isNull()) {
    for (const auto& addresses : interfaces) {
      for (const InterfaceAddress& a : addresses) {
        if (!counts(a.ip) || a.prefixLength < 0) continue;
        if (a.ip.protocol() != telescope.protocol()) continue;
        if (telescope.isInSubnet(a.ip, a.prefixLength)) return a.ip.toString();
      }
    }
  }
  // No subnet matched or the telescope's address is unknown, so the first usable address serves,
  // even one without a prefix length.
  for (const auto& addresses : interfaces) {
    for (const InterfaceAddress& a : addresses)
      if (counts(a.ip)) return a.ip.toString();
  }
  return std::nullopt;
}

// Not locked, so set it while no server is being started. bind() copies the hook, so a change
// affects servers bound afterwards.
void FirmwareFileServer::setBeforeServingHook(std::function<void()> hook) {
  beforeServingHook() = std::move(hook);
}

std::optional<QString> FirmwareFileServer::serveAddressFor(const QString& telescopeIp) {
  const EndpointOverride& o = Endpoints::override_();
  if (!o.firmwareBindHost.isEmpty()) return o.firmwareBindHost;
  // A host that is not a literal IP address gives a null address, and chooseAddress() then goes
  // straight to its fallback.
  const QHostAddress telescope(Endpoints::hostFor(telescopeIp));
  // Has to come before the interface search, which discards loopback addresses.
  if (telescope.isLoopback()) return telescope.toString();
  QList<QList<InterfaceAddress>> interfaces;
  const auto all = QNetworkInterface::allInterfaces();
  for (const QNetworkInterface& iface : all) {
    if (!(iface.flags() & QNetworkInterface::IsUp)) continue;
    QList<InterfaceAddress> addresses;
    const auto entries = iface.addressEntries();
    for (const QNetworkAddressEntry& e : entries) addresses.append({e.ip(), e.prefixLength()});
    interfaces.append(addresses);
  }
  return chooseAddress(interfaces, telescope);
}
