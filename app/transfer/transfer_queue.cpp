/*
 * Keeps the order in which the worker starts files. A delayed index waits in _retries, moves to
 * _retryReady once due and leaves through next(); _restart only marks indexes that also sit in
 * _ready. When a batch ends early, takeStarted() must run before takeRest(), which empties _ready
 * and drops the marks.
 */
#include "transfer/transfer_queue.h"

#include <algorithm>

TransferQueue::TransferQueue(int files) {
  for (int i = 0; i < files; ++i) _ready.push_back(i);
}

std::optional<TransferQueue::Start> TransferQueue::next() {
  if (!_retryReady.empty()) {
    const auto [index, attempt] = _retryReady.front();
    _retryReady.pop_front();
    return Start{index, attempt, false};
  }
  if (!_ready.empty()) {
    const int index = _ready.front();
    _ready.pop_front();
    // Erasing the mark while reading it makes `restarted` true for one start only.
    const bool restart = _restart.erase(index) > 0;
    return Start{index, 0, restart};
  }
  return std::nullopt;
}

void TransferQueue::startWholeFirst(int index) {
  _ready.push_front(index);
  _restart.insert(index);
}

void TransferQueue::retryAt(int index, int attempt, Clock::time_point due) {
  _retries.push_back(Retry{index, attempt, due});
}

void TransferQueue::promoteDue(Clock::time_point now) {
  for (auto it = _retries.begin(); it != _retries.end();) {
    if (it->due <= now) {
      // Retries due in the same call keep the order they were queued in, whatever their due times.
      _retryReady.push_back({it->index, it->attempt});
      it = _retries.erase(it);
    } else {
      ++it;
    }
  }
}

std::vector<int> TransferQueue::takeStarted() {
  std::vector<int> started;
  for (const Retry& r : _retries) started.push_back(r.index);
  _retries.clear();
  for (const auto& [index, attempt] : _retryReady) started.push_back(index);
  _retryReady.clear();
  for (const int index : _restart) {
    // Without this removal takeRest() would return the file a second time, as never started.
    _ready.erase(std::remove(_ready.begin(), _ready.end(), index), _ready.end());
    started.push_back(index);
  }
  _restart.clear();
  return started;
}

std::vector<int> TransferQueue::takeRest() {
  std::vector<int> rest(_ready.begin(), _ready.end());
  _ready.clear();
  _restart.clear();
  return rest;
}
