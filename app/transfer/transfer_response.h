#pragma once

// One transfer's HTTP state: the response to a file request as libcurl hands its header lines
// over (status, the validators, the lengths), and what that response means for the partial
// file the request continues (the resume decision). No I/O: the engine acts on the decision.

#include <QtGlobal>

#include <string>
#include <string_view>

struct TransferResponse {
  long status = 0;
  std::string reason;  // the status line's text
  std::string etag;
  std::string lastModified;
  std::string contentRange;
  qint64 contentLength = -1;

  // Takes one header line (with or without its line end). A status line starts a new response
  // (after an interim one): the earlier headers are forgotten.
  void takeLine(std::string_view line);
  // What a later request sends in If-Range: the ETag, else the Last-Modified; empty: none.
  std::string validator() const { return !etag.empty() ? etag : lastModified; }
};

// What a response means for a copy that holds `offset` bytes from an earlier attempt.
struct ResumeDecision {
  enum class Kind {
    fresh,            // a 200 for a copy that holds nothing: the file from its first byte
    continues,        // a 206 whose range continues the partial up to the file's last byte
    startOver,        // a 200 although the partial holds bytes: the partial is emptied first
    notContinuation,  // a 206 of another range, or one stopping short of the end: drop the
                      // partial and fetch the whole file once more
    refused,          // any other status: not a copy (the engine names the status)
  };
  Kind kind = Kind::refused;
  qint64 rangeTotal = -1;  // `continues`: the total its Content-Range gives

  // The body's bytes belong in the copy.
  bool accepted() const {
    return kind == Kind::fresh || kind == Kind::continues || kind == Kind::startOver;
  }

  // `listedSize` -1: the listing gives no size (a companion), any total is taken.
  static ResumeDecision of(const TransferResponse& response, qint64 offset, qint64 listedSize);
};
