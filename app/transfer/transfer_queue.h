#pragma once

// The worker's queue of files: those not started yet (in the batch's order), those waiting out a
// retry's back-off, those whose back-off is over, and those to fetch whole once more after a
// range that did not continue their partial. It hands out the next file to start — retries
// first — and, when the batch ends early, the files that had started and those that never did.
// No I/O, no libcurl: the worker starts and ends the transfers (transfer_engine.cpp).

#include <chrono>
#include <deque>
#include <optional>
#include <set>
#include <vector>

class TransferQueue {
 public:
  using Clock = std::chrono::steady_clock;

  struct Start {
    int index = -1;
    int attempt = 0;         // attempts in a row without progress before this one
    bool restarted = false;  // fetched whole after a range that did not continue the partial
  };

  // Files 0 to files - 1, in that order.
  explicit TransferQueue(int files);

  // The next file to start: a retry whose back-off is over, else the next file of the queue.
  std::optional<Start> next();
  // File `index` starts over first, whole (Start::restarted).
  void startWholeFirst(int index);
  // File `index` is tried again once `due`.
  void retryAt(int index, int attempt, Clock::time_point due);
  // Retries whose back-off is over by `now` become ready, ahead of the queue.
  void promoteDue(Clock::time_point now);

  // Files wait for a connection.
  bool hasWaiting() const { return !_ready.empty() || !_retryReady.empty(); }
  // Files wait out a back-off.
  bool hasDelayed() const { return !_retries.empty(); }
  bool empty() const { return !hasWaiting() && !hasDelayed(); }

  // The files that had started and wait to go on (a retry, a start over), taken off the queue.
  std::vector<int> takeStarted();
  // The files never started, in order, taken off the queue.
  std::vector<int> takeRest();

 private:
  struct Retry {
    int index;
    int attempt;
    Clock::time_point due;
  };

  std::deque<int> _ready;
  std::set<int> _restart;  // in _ready, to fetch whole
  std::vector<Retry> _retries;
  std::deque<std::pair<int, int>> _retryReady;  // index, attempt
};
