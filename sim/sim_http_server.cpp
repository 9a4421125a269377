#include "sim/sim_http_server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <random>

namespace {
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}
}  // namespace

class SimHttpServer::Link {
 public:
  std::atomic<int> rttMs{0};
  std::atomic<double> bytesPerSecond{0};

  // Waits until `bytes` more may leave on the shared link: every connection books its bytes on
  // one timeline, so together they never go faster than the cap.
  void take(size_t bytes) {
    const double rate = bytesPerSecond;
    if (rate <= 0) return;
    using Clock = std::chrono::steady_clock;
    Clock::time_point due;
    {
      std::lock_guard lock(_mutex);
      const auto now = Clock::now();
      // An idle link saves up nothing: a radio link's idle air time is lost, so a client that
      // leaves it idle between requests pays for it. The one millisecond only absorbs the
      // sending thread's late wake-ups, which would otherwise cost a busy link a little on
      // every chunk.
      constexpr auto kSlack = std::chrono::milliseconds(1);
      if (_next < now - kSlack) _next = now - kSlack;
      _next += std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(static_cast<double>(bytes) / rate));
      due = _next;
    }
    std::this_thread::sleep_until(due);
  }

  // The flaky link's budget of a connection (remote address and port): the body bytes it may
  // still carry; the maximum of size_t when the link cuts nothing.
  size_t budget(const std::string& connection) {
    std::lock_guard lock(_mutex);
    if (_cutMax == 0) return SIZE_MAX;
    auto it = _budgets.find(connection);
    if (it == _budgets.end())
      it = _budgets.emplace(connection, std::uniform_int_distribution<size_t>(0, _cutMax)(_random))
               .first;
    return it->second;
  }
  void spend(const std::string& connection, size_t bytes) {
    std::lock_guard lock(_mutex);
    const auto it = _budgets.find(connection);
    if (it != _budgets.end()) it->second -= std::min(bytes, it->second);
  }
  // The connection is cut: a later one from the same port draws a budget of its own.
  void cut(const std::string& connection) {
    std::lock_guard lock(_mutex);
    _budgets.erase(connection);
    ++_cuts;
  }
  void setCuts(size_t maxBytes, quint64 seed) {
    std::lock_guard lock(_mutex);
    _cutMax = maxBytes;
    _random.seed(seed);
    _budgets.clear();
    _cuts = 0;
  }
  quint64 cuts() {
    std::lock_guard lock(_mutex);
    return _cuts;
  }

  // The server's own time for a request, one request at a time.
  std::atomic<int> requestCostMs{0};
  void serve() {
    const int cost = requestCostMs;
    if (cost <= 0) return;
    std::lock_guard lock(_serverMutex);
    std::this_thread::sleep_for(std::chrono::milliseconds(cost));
  }

 private:
  std::mutex _mutex;
  std::chrono::steady_clock::time_point _next{};
  size_t _cutMax = 0;  // with _mutex, as the rest of the flaky link
  std::mt19937_64 _random;
  std::map<std::string, size_t> _budgets;
  quint64 _cuts = 0;
  std::mutex _serverMutex;
};

bool SimHttpRequest::hasHeader(const std::string& name) const {
  const std::string wanted = lower(name);
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return lower(h.first) == wanted; });
}

std::string SimHttpRequest::header(const std::string& name) const {
  const std::string wanted = lower(name);
  for (const auto& [key, value] : headers)
    if (lower(key) == wanted) return value;
  return {};
}

std::string SimHttpRequest::param(const std::string& name) const {
  const auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

SimHttpServer::SimHttpServer() : _link(std::make_shared<Link>()) {
  // Without it a reply's body waits for the client's delayed acknowledgement of its headers
  // (Nagle's algorithm): 40 ms on every keep-alive request after the first, which would dwarf
  // the shaped link's round trip.
  _server.set_tcp_nodelay(true);
  _server.set_keep_alive_timeout(1);
  _server.set_keep_alive_max_count(1000);
  _server.set_pre_routing_handler(
      [this](const httplib::Request& req, httplib::Response& res) { return preRoute(req, res); });
  _server.set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    std::lock_guard lock(_mutex);
    _active.erase(&req);
  });
}

SimHttpServer::~SimHttpServer() {
  stop();
}

quint16 SimHttpServer::start(const std::string& host, int port) {
  if (_thread.joinable()) return _port;
  registerRoutes();
  _host = host;
  _stopping = false;
  // Shaped, the link is the shaper: what left it is on its way to the client, and a radio link
  // holds about its bandwidth-delay product. Loopback buffers would hold several MiB more that
  // the shaper counted as sent but no client received, so each connection (they inherit the
  // listening socket's size) gets a send buffer of a few chunks.
  _server.set_socket_options([link = _link](socket_t socket) {
    httplib::default_socket_options(socket);
    if (link->bytesPerSecond > 0) {
      const int size = 64 * 1024;
      ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&size),
                   sizeof size);
    }
  });
  const int bound =
      port == 0 ? _server.bind_to_any_port(host) : (_server.bind_to_port(host, port) ? port : -1);
  if (bound <= 0) return 0;
  _port = static_cast<quint16>(bound);
  _thread = std::thread([this] { _server.listen_after_bind(); });
  // stop() only works once the accept loop runs.
  while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return _port;
}

void SimHttpServer::stop() {
  if (!_thread.joinable()) return;
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
  }
  _holdCondition.notify_all();
  _slotCondition.notify_all();
  _server.stop();
  _thread.join();
}

std::string SimHttpServer::baseUrl() const {
  return "http://" + _host + ":" + std::to_string(_port);
}

void SimHttpServer::addFault(SimHttpFault fault) {
  std::lock_guard lock(_mutex);
  _faults.push_back(std::move(fault));
}

void SimHttpServer::clearFaults() {
  std::lock_guard lock(_mutex);
  _faults.clear();
}

std::vector<SimHttpRequest> SimHttpServer::requests() const {
  std::lock_guard lock(_mutex);
  return _requests;
}

void SimHttpServer::clearRequests() {
  std::lock_guard lock(_mutex);
  _requests.clear();
}

void SimHttpServer::releaseHeldReplies() {
  {
    std::lock_guard lock(_mutex);
    _holdReleased = true;
  }
  _holdCondition.notify_all();
}

httplib::Server::HandlerResponse SimHttpServer::preRoute(const httplib::Request& req,
                                                         httplib::Response& res) {
  SimHttpRequest seen{.method = req.method, .path = req.path, .target = req.target};
  for (const auto& h : req.headers) seen.headers.emplace(h.first, h.second);
  for (const auto& p : req.params) seen.params.emplace(p.first, p.second);

  // The shaped link's round trip: the request travels there and the answer back.
  if (const int rtt = _link->rttMs; rtt > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(rtt));
  _link->serve();

  std::optional<SimHttpFault> fault;
  {
    std::unique_lock lock(_mutex);
    _requests.push_back(std::move(seen));
    for (auto it = _faults.begin(); it != _faults.end(); ++it) {
      if (!it->path.empty() && it->path != req.path) continue;
      const bool match = std::all_of(it->params.begin(), it->params.end(), [&](const auto& p) {
        return req.has_param(p.first.c_str()) && req.get_param_value(p.first.c_str()) == p.second;
      });
      if (!match) continue;
      fault = *it;
      if (it->times > 0 && --it->times == 0) _faults.erase(it);
      break;
    }
    if (fault && fault->status == 0 && !fault->body) _active[&req] = *fault;
    if (fault && fault->hold)
      _holdCondition.wait(lock, [this] { return _holdReleased || _stopping; });
  }
  // Faults that only shape the reply (charset, streaming) stay active for the route handler.
  if (!fault || (fault->status == 0 && !fault->body))
    return httplib::Server::HandlerResponse::Unhandled;
  res.status = fault->status ? fault->status : 200;
  if (!fault->location.empty()) res.set_header("Location", fault->location);
  if (fault->body) {
    res.set_content(*fault->body, fault->contentType.c_str());
  } else {
    res.set_content("{\"status\":\"fail\",\"msg\":\"injected\"}",
                    "application/json; charset=utf-8");
  }
  return httplib::Server::HandlerResponse::Handled;
}

std::optional<SimHttpFault> SimHttpServer::faultFor(const httplib::Request& request) const {
  std::lock_guard lock(_mutex);
  const auto it = _active.find(&request);
  if (it == _active.end()) return std::nullopt;
  return it->second;
}

void SimHttpServer::replyJson(const httplib::Request& request, httplib::Response& response,
                              const nlohmann::ordered_json& body) const {
  const auto fault = faultFor(request);
  const bool noCharset = fault && fault->withoutCharset;
  response.set_content(body.dump(),
                       noCharset ? "application/json" : "application/json; charset=utf-8");
}

namespace {
struct FileHandle {
  int fd = -1;
  ~FileHandle() {
    if (fd >= 0) ::close(fd);
  }
};

constexpr size_t kChunk = 256 * 1024;
}  // namespace

void SimHttpServer::setOneFileAtATime(bool on) {
  {
    std::lock_guard lock(_mutex);
    _oneAtATime = on;
  }
  _slotCondition.notify_all();
}

void SimHttpServer::setLink(int rttMs, double bytesPerSecond) {
  _link->rttMs = rttMs;
  _link->bytesPerSecond = bytesPerSecond;
}

void SimHttpServer::setLinkCuts(size_t maxBytes, quint64 seed) {
  _link->setCuts(maxBytes, seed);
}

quint64 SimHttpServer::linkCuts() const {
  return _link->cuts();
}

void SimHttpServer::setRequestCost(int ms) {
  _link->requestCostMs = ms;
}

void SimHttpServer::takeFileSlot() {
  std::unique_lock lock(_mutex);
  _slotCondition.wait(lock, [this] { return !_oneAtATime || _filesSending == 0 || _stopping; });
  ++_filesSending;
}

void SimHttpServer::releaseFileSlot() {
  {
    std::lock_guard lock(_mutex);
    --_filesSending;
  }
  _slotCondition.notify_all();
}

namespace {
std::string httpDate(time_t t) {
  struct tm gmt {};
  ::gmtime_r(&t, &gmt);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &gmt);
  return text;
}

// "bytes=FIRST-" or "bytes=FIRST-LAST" (one range); false for anything else.
bool parseRange(const std::string& header, size_t* first, std::optional<size_t>* last) {
  const std::string prefix = "bytes=";
  if (header.rfind(prefix, 0) != 0) return false;
  const std::string spec = header.substr(prefix.size());
  const auto dash = spec.find('-');
  if (dash == std::string::npos || dash == 0 || spec.find(',') != std::string::npos) return false;
  try {
    size_t used = 0;
    *first = std::stoull(spec.substr(0, dash), &used);
    if (used != dash) return false;
    const std::string tail = spec.substr(dash + 1);
    if (!tail.empty()) {
      *last = std::stoull(tail, &used);
      if (used != tail.size() || **last < *first) return false;
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}
}  // namespace

bool SimHttpServer::serveFile(const httplib::Request& request, httplib::Response& response,
                              const std::string& filePath, const std::string& contentType) {
  auto file = std::make_shared<FileHandle>();
  file->fd = ::open(filePath.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (file->fd < 0 || ::fstat(file->fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const size_t fileSize = static_cast<size_t>(info.st_size);
  const SimHttpFault fault = faultFor(request).value_or(SimHttpFault{});

  // Validators: the ETag changes with the size and the modification time (to the nanosecond).
  char tag[64];
  std::snprintf(tag, sizeof tag, "\"%zx-%llx\"", fileSize,
                static_cast<unsigned long long>(info.st_mtim.tv_sec) * 1000000000ULL +
                    static_cast<unsigned long long>(info.st_mtim.tv_nsec));
  const std::string etag = tag;
  const std::string lastModified = httpDate(info.st_mtim.tv_sec);
  response.set_header("ETag", etag);
  response.set_header("Last-Modified", lastModified);

  size_t base = 0;
  size_t size = fileSize;
  response.status = 200;
  if (_ranges) {
    response.set_header("Accept-Ranges", "bytes");
    const std::string ifRange = request.get_header_value("If-Range");
    const bool sameFile = ifRange.empty() || ifRange == etag || ifRange == lastModified;
    size_t first = 0;
    std::optional<size_t> last;
    if (sameFile && parseRange(request.get_header_value("Range"), &first, &last)) {
      if (first >= fileSize) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(fileSize));
        return true;
      }
      size_t end = std::min(last.value_or(fileSize - 1), fileSize - 1);
      if (fault.rangeTo) end = std::min(end, *fault.rangeTo);
      // A faulty server may answer another range than the one asked for.
      if (fault.rangeFrom) first = std::min(*fault.rangeFrom, fileSize - 1);
      base = first;
      size = end - first + 1;
      response.status = 206;
      response.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                               std::to_string(end) + "/" +
                                               std::to_string(fileSize));
    }
  }
  // The range (or its refusal) is decided above; the library must not apply it again.
  const_cast<httplib::Request&>(request).ranges.clear();

  takeFileSlot();
  const auto link = _link;
  // Shaped, a chunk is small enough for connections to share the link fairly.
  const size_t chunk = link->bytesPerSecond > 0 ? 64 * 1024 : kChunk;

  // Writes body bytes [offset, offset + length), applying the fault's cut, stall and throttle.
  const std::string connection = request.remote_addr + ":" + std::to_string(request.remote_port);
  auto provide = [this, file, fault, size, base, link, chunk, connection](
                     size_t offset, httplib::DataSink& sink) -> bool {
    thread_local std::vector<char> buffer(kChunk);
    if (fault.cutAfter && offset >= *fault.cutAfter) return false;  // closes the connection
    size_t want = std::min(chunk, size - offset);
    if (fault.cutAfter) want = std::min(want, *fault.cutAfter - offset);
    if (fault.stallAfter && offset >= *fault.stallAfter) {
      // A few bytes at a time, so a client that went away is noticed by the failing write.
      for (int i = 0; i < 20 && !_stopping; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (_stopping) return false;
      want = std::min<size_t>(want, 1);
    } else if (fault.stallAfter) {
      want = std::min(want, *fault.stallAfter - offset);
    }
    if (fault.bytesPerSecond > 0) {
      want = std::min(want, std::max<size_t>(1, fault.bytesPerSecond / 20));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const size_t budget = link->budget(connection);
    if (budget == 0) {
      link->cut(connection);
      return false;
    }
    want = std::min(want, budget);
    const ssize_t n = ::pread(file->fd, buffer.data(), want, static_cast<off_t>(base + offset));
    if (n <= 0) return false;
    link->take(static_cast<size_t>(n));
    if (!sink.write(buffer.data(), static_cast<size_t>(n))) return false;
    link->spend(connection, static_cast<size_t>(n));
    _fileBytesSent += static_cast<quint64>(n);
    return true;
  };
  auto release = [this](bool) { releaseFileSlot(); };

  // A body without a length is provided from its start, counting what the sink took (a chunk is
  // written whole or the call fails). `cutLooksLikeEnd`: a cut ends it as if it were complete.
  const auto fromStart = [provide, size](bool cutLooksLikeEnd) {
    auto offset = std::make_shared<size_t>(0);
    return [provide, offset, size, cutLooksLikeEnd](size_t, httplib::DataSink& sink) {
      if (*offset >= size) {
        sink.done();
        return true;
      }
      httplib::DataSink counting;
      counting.write = [&](const char* d, size_t l) {
        if (!sink.write(d, l)) return false;
        *offset += l;
        return true;
      };
      counting.is_writable = sink.is_writable;
      if (provide(*offset, counting)) return true;
      if (!cutLooksLikeEnd) return false;
      sink.done();  // the close looks like a clean end
      return true;
    };
  };
  if (fault.closeDelimited) {
    // HTTP/1.0 style: neither a length nor chunks, the connection's close ends the body (a cut
    // looks like the end).
    response.set_header("Connection", "close");
    response.set_content_provider(contentType, fromStart(true), release);
  } else if (fault.noContentLength) {
    response.set_chunked_content_provider(contentType, fromStart(false), release);
  } else {
    response.set_content_provider(
        size, contentType,
        [provide](size_t offset, size_t, httplib::DataSink& sink) { return provide(offset, sink); },
        release);
  }
  return true;
}
