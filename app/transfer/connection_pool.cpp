#include "transfer/connection_pool.h"

#include <algorithm>

namespace {
constexpr auto kWindow = std::chrono::milliseconds(300);
// The short window: with small files this many say as much as the long window, and the pool
// reaches its size three times sooner.
constexpr auto kShortWindow = std::chrono::milliseconds(100);
constexpr int kFilesPerShortWindow = 8;
constexpr double kWorthIt = 1.10;  // a connection stays when it raises the throughput this much
// Settled below the most, the pool tries one more connection again this often: one unlucky
// window on a loaded machine must not keep a batch at two connections.
constexpr auto kReprobe = std::chrono::seconds(1);
// As many connections as curl --parallel-max 4 or a browser opens to one server: fewer made
// every batch of small files pay a ramp of several windows.
constexpr int kStartConnections = 4;
}  // namespace

PoolSize::PoolSize(int maxConnections, bool adaptive, Clock::time_point now)
    : _max(maxConnections), _adaptive(adaptive) {
  _limit = adaptive ? std::min(kStartConnections, maxConnections) : maxConnections;
  _limit = std::max(_limit, 1);
  _windowStart = now;
}

void PoolSize::newWindow(Clock::time_point now) {
  _windowStart = now;
  _windowBytes = 0;
  _windowFiles = 0;
}

void PoolSize::adapt(Clock::time_point now, bool busy) {
  if (!_adaptive) return;
  if (_settled && _limit < _max && now - _settledAt >= kReprobe) {
    _settled = false;
    _bestLimit = 0;  // the next window measures the current count afresh
    _bestRate = 0;
    _confirming = false;
    newWindow(now);
  }
  if (_settled) return;
  // (Between one file's end and the next one's start the pool is briefly short: that is still
  // a busy pool while files wait.)
  if (!busy) {
    newWindow(now);
    return;
  }
  const auto elapsed = now - _windowStart;
  const bool shortWindow = elapsed < kWindow;
  if (shortWindow &&
      (_confirming || elapsed < kShortWindow || _windowFiles < kFilesPerShortWindow * _limit))
    return;
  const double rate =
      static_cast<double>(_windowBytes) / std::chrono::duration<double>(elapsed).count();
  if (_bestLimit == 0 || rate > _bestRate * kWorthIt) {
    _bestLimit = _limit;
    _bestRate = std::max(rate, _bestRate);
    _confirming = false;
    if (_limit < _max)
      ++_limit;
    else
      _settled = true;
  } else if (shortWindow) {
    // A short window is enough to add a connection, not to give one up: a full window at this
    // count decides.
    _confirming = true;
  } else {
    _limit = _bestLimit;  // the last connection did not pay: go back
    _settled = true;
    _settledAt = now;
  }
  newWindow(now);
}

CurlEasy EasyHandles::take() {
  if (_idle.empty()) return CurlEasy(curl_easy_init());
  CurlEasy h = std::move(_idle.back());
  _idle.pop_back();
  curl_easy_reset(h.get());
  return h;
}

void EasyHandles::giveBack(CurlEasy handle) {
  if (handle && static_cast<int>(_idle.size()) < _keep) _idle.push_back(std::move(handle));
}
