#pragma once

// How one transfer's end leads on: what the worker saw when libcurl let it go (why the worker
// stopped it, whether the response completed, its status, its attempt and whether it brought
// new bytes) turned into one decision: end the file (cancelled, stopped, failed for a named
// reason, absent), fetch it whole once more, try again after a back-off, or judge the copy.
// No I/O: the worker (transfer_finish.cpp) acts on the decision.

#include "transfer/transfer_types.h"

#include <chrono>

// Why the worker stopped a transfer before libcurl ended it.
// `open`: its partial could not be opened (after the request was sent).
enum class TransferAbort { none, cancelled, stopped, open, rangeMismatch, status, write, tooLong };

// What the worker knows of a transfer as it ends.
struct TransferEnding {
  TransferAbort abort = TransferAbort::none;
  bool responseDone = false;  // libcurl ended it without an error of its own (CURLE_OK)
  long status = 0;            // the response's, 0 before any
  bool restarted = false;     // this attempt already fetches the whole file after a mismatch
  bool companion = false;     // the file is a companion (TransferItem::companion)
  int attempt = 0;            // attempts in a row without progress before this one
  bool progressed = false;    // it brought bytes no earlier attempt of this run had
};

struct EndDecision {
  enum class Kind {
    cancelled,        // the batch was cancelled: the partial stays resumable
    stopped,          // the batch stopped (its stop reason): the partial stays resumable
    openFailed,       // the partial could not be opened: a bad name fails the file, else the
                      // batch stops
    writeFailed,      // the partial could not be written: the batch stops
    startWhole,       // the server's range does not continue the partial: fetch it whole
    notContinuation,  // ... and the whole fetch did not continue it either: the file fails
    changed,          // longer than listed: the file changed on the telescope
    absent,           // a companion the telescope does not have: recorded as absent
    notFound,         // 404 for a file the listing had
    refused,          // any other status than 200/206: the file fails naming it
    retry,            // a dropped connection or a stalled read: again after `delay`
    giveUp,           // ... with no attempt left: the file fails, its partial kept
    complete,         // the response is complete: judge the copy
  };
  Kind kind = Kind::complete;
  int attempt = 0;                    // `retry`: the next attempt's count
  std::chrono::milliseconds delay{};  // `retry`: the back-off before it

  // Retries come from `options`: `retries` attempts in a row without progress, `retryDelay`
  // doubled at each, `resumeDelay` after an attempt that made progress (its count starts
  // again).
  static EndDecision of(const TransferEnding& ending, const TransferOptions& options);
};
