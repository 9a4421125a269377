#pragma once

// The transfer engine's connections: how many it uses (PoolSize, which adapts the count to what
// the link gives) and the libcurl handles it uses (EasyHandles, CurlHeaders, CurlMulti), each owned
// so that every path gives them back. The connections themselves live in the multi handle's
// connection cache; the engine's loop (transfer_engine.cpp) starts and ends the transfers.

#include <QtGlobal>

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <vector>

// The pool's size. It starts with four connections (fewer when the most is lower), measures the
// bytes received while the pool is busy over a window of 300 ms (100 ms once at least 8 files
// per connection ended in it), and adds a connection while the rate rises by a tenth; a short
// window may add one but not give one up. When the last one did not pay, it goes back to the
// best count and stays there, trying one more again every second.
class PoolSize {
 public:
  using Clock = std::chrono::steady_clock;

  // `adaptive` false: always `maxConnections`.
  PoolSize(int maxConnections, bool adaptive, Clock::time_point now);

  int limit() const { return _limit; }
  // Body bytes received by any transfer.
  void received(qint64 bytes) { _windowBytes += bytes; }
  // A transfer ended.
  void ended() { ++_windowFiles; }
  // Called once per turn of the engine's loop. `busy`: every connection has a transfer, or
  // files wait for one (only a busy pool says anything about the link).
  void adapt(Clock::time_point now, bool busy);

 private:
  void newWindow(Clock::time_point now);

  const int _max;
  const bool _adaptive;
  int _limit = 1;
  int _bestLimit = 0;
  double _bestRate = 0;
  bool _settled = false;
  bool _confirming = false;  // a short window found no gain: the next window is a full one
  Clock::time_point _settledAt{};
  Clock::time_point _windowStart{};
  qint64 _windowBytes = 0;
  int _windowFiles = 0;  // transfers that ended in the window
};

struct CurlEasyCleanup {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct CurlSlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct CurlMultiCleanup {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiCleanup>;
// A request's extra header lines; libcurl reads them until the transfer is removed.
using CurlHeaders = std::unique_ptr<curl_slist, CurlSlistFree>;

// Easy handles of ended transfers, reset and used again: a handle costs more to create than a
// small file takes to fetch. Keeps at most `keep`; the others are cleaned up.
class EasyHandles {
 public:
  explicit EasyHandles(int keep) : _keep(keep) {}
  // An idle handle reset to no options, else a new one (null when libcurl has none).
  CurlEasy take();
  void giveBack(CurlEasy handle);

 private:
  int _keep;
  std::vector<CurlEasy> _idle;
};
