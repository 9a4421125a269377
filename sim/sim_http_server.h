#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// One request as the simulator saw it.
struct SimHttpRequest {
  std::string method;
  std::string path;    // decoded
  std::string target;  // as sent: path and query, still percent-encoded
  std::multimap<std::string, std::string> headers;
  std::multimap<std::string, std::string> params;  // decoded query parameters

  bool hasHeader(const std::string& name) const;
  std::string header(const std::string& name) const;  // case-insensitive name; "" when absent
  std::string param(const std::string& name) const;   // "" when absent
};

// A fault the simulator injects into the requests it matches.
struct SimHttpFault {
  std::string path;                           // request path it applies to; empty = any
  std::map<std::string, std::string> params;  // decoded query parameters that must all match
  int status = 0;                   // answer with this HTTP status (its standard reason phrase)
  std::optional<std::string> body;  // answer with this body (status 200 unless `status`)
  std::string contentType = "application/json; charset=utf-8";  // of `body`
  bool withoutCharset = false;       // JSON replies say "application/json" with no charset
  std::optional<size_t> cutAfter;    // files: close the connection after this many body bytes
  std::optional<size_t> stallAfter;  // files: after this many bytes go on at a few bytes a second
  size_t bytesPerSecond = 0;         // files: throttle the whole transfer
  bool noContentLength = false;      // files: chunked, announcing no length
  std::optional<size_t> rangeFrom;   // files: a Range request gets 206 from this offset instead
  std::optional<size_t> rangeTo;     // files: a 206 ends at this byte, short of the file's end
  bool closeDelimited = false;       // files: no length and no chunks; the body ends at the close
  std::string replaceAfter;          // file service: this file is replaced once the answer is made
  std::string location;              // with a 3xx `status`: the redirect's Location header
  bool hold = false;  // answer only after releaseHeldReplies() (or when the server stops)
  int times = -1;     // how many requests it applies to; -1: every one
};

// An HTTP server of the simulator: cpp-httplib on its own thread, bound to loopback on an
// ephemeral port, with a request log and fault injection shared by the file service and the
// update server.
class SimHttpServer {
 public:
  SimHttpServer();
  virtual ~SimHttpServer();
  SimHttpServer(const SimHttpServer&) = delete;
  SimHttpServer& operator=(const SimHttpServer&) = delete;

  // Binds `host` (port 0: any free port) and starts serving; returns the port, 0 on failure.
  quint16 start(const std::string& host = "127.0.0.1", int port = 0);
  void stop();
  quint16 port() const { return _port; }
  std::string baseUrl() const;  // "http://" + host + ":" + port

  void addFault(SimHttpFault fault);
  void clearFaults();
  std::vector<SimHttpRequest> requests() const;
  void clearRequests();
  // Lets every reply held by a `hold` fault go, and every later one at once.
  void releaseHeldReplies();

 protected:
  httplib::Server& server() { return _server; }
  virtual void registerRoutes() = 0;

  // The streaming fault that matched this request, if any.
  std::optional<SimHttpFault> faultFor(const httplib::Request& request) const;
  // A JSON reply (charset unless the matched fault drops it).
  void replyJson(const httplib::Request& request, httplib::Response& response,
                 const nlohmann::ordered_json& body) const;
  // Streams a file from disk in chunks; false when it cannot be opened.
  bool serveFile(const httplib::Request& request, httplib::Response& response,
                 const std::string& filePath, const std::string& contentType);

  bool stopping() const { return _stopping; }

 public:
  // Byte ranges: with them on (the default) a file request with "Range: bytes=N-" (and an
  // "If-Range" that still names the file's ETag or Last-Modified) is answered 206 with the rest;
  // off, every file request gets the whole file with 200, like a server without range support.
  void setRangeSupport(bool on) { _ranges = on; }
  // One file at a time: a file request waits until the file being sent is done.
  void setOneFileAtATime(bool on);
  // A shaped link, like one radio link between the telescope and the PC: each request waits
  // `rttMs` before its answer, and every file byte of every connection shares one rate cap
  // (bytes per second; 0: no cap). Shaped before start(), each connection also holds only a few
  // chunks in its send buffer, so bytes counted as sent are bytes on their way to the client.
  void setLink(int rttMs, double bytesPerSecond);
  // A flaky link: every connection is cut once it has carried a random number of file body
  // bytes, drawn evenly from 0 to `maxBytes` for each new connection by a generator seeded with
  // `seed` (the same draws in the same order on every run; 0 bytes: off).
  void setLinkCuts(size_t maxBytes, quint64 seed);
  // Connections cut by the flaky link so far.
  quint64 linkCuts() const;
  // A small CGI server: each request costs `ms` of the server's time before its answer, one
  // request at a time (0: free).
  void setRequestCost(int ms);
  // File body bytes handed to connections so far.
  quint64 fileBytesSent() const { return _fileBytesSent; }

 private:
  class Link;
  void takeFileSlot();
  void releaseFileSlot();

  httplib::Server::HandlerResponse preRoute(const httplib::Request& request,
                                            httplib::Response& response);

  httplib::Server _server;
  std::thread _thread;
  std::string _host;
  quint16 _port = 0;
  std::atomic<bool> _stopping{false};

  mutable std::mutex _mutex;
  std::condition_variable _holdCondition;  // with _mutex
  bool _holdReleased = false;
  std::vector<SimHttpRequest> _requests;
  std::vector<SimHttpFault> _faults;
  std::map<const httplib::Request*, SimHttpFault> _active;  // streaming faults by request

  std::atomic<bool> _ranges{true};
  std::atomic<quint64> _fileBytesSent{0};
  bool _oneAtATime = false;                // with _mutex
  int _filesSending = 0;                   // with _mutex
  std::condition_variable _slotCondition;  // with _mutex
  std::shared_ptr<Link> _link;
};
