/*
 * Collects the status line and the few headers a transfer needs, then weighs them against the
 * bytes already held to choose between appending, starting over and rejecting the body.
 */
#include "transfer/transfer_response.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {
std::string lower(std::string s) {
  // Taking unsigned char keeps bytes above 127 from reaching tolower as negative values, which is
  // undefined.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}
}  // namespace

void TransferResponse::takeLine(std::string_view text) {
  const std::string line(text);
  if (line.rfind("HTTP/", 0) == 0) {
    // Otherwise an interim response's validator or length could pass for the final one's.
    etag.clear();
    lastModified.clear();
    contentRange.clear();
    contentLength = -1;
    const auto first = line.find(' ');
    // "HTTP/1.1 206 Partial Content" gives status 206 and reason "Partial Content".
    status = first == std::string::npos ? 0 : std::atol(line.c_str() + first + 1);
    const auto second = first == std::string::npos ? first : line.find(' ', first + 1);
    reason = second == std::string::npos ? std::string() : trimmed(line.substr(second + 1));
    return;
  }
  // Only the first colon splits, so the time in a Last-Modified value stays whole; the blank line
  // ending the headers has none and is ignored.
  const auto colon = line.find(':');
  if (colon == std::string::npos) return;
  const std::string name = lower(line.substr(0, colon));
  const std::string value = trimmed(line.substr(colon + 1));
  if (name == "etag")
    etag = value;
  else if (name == "last-modified")
    lastModified = value;
  else if (name == "content-range")
    contentRange = value;
  else if (name == "content-length")
    contentLength = std::atoll(value.c_str());
}

ResumeDecision ResumeDecision::of(const TransferResponse& response, qint64 offset,
                                  qint64 listedSize) {
  if (response.status == 206 && offset > 0) {
    // "bytes FIRST-LAST/TOTAL" must continue the partial up to the file's last byte.
    long long first = -1, last = -1, total = -1;
    // With offset 1000, "bytes 1000-4999/5000" continues the partial; "bytes 1000-2999/5000" stops
    // short, and a total of "*" or a missing header fills fewer than three fields.
    if (std::sscanf(response.contentRange.c_str(), "bytes %lld-%lld/%lld", &first, &last, &total) !=
            3 ||
        first != offset || last != total - 1 || (listedSize >= 0 && total != listedSize))
      return {Kind::notContinuation};
    return {Kind::continues, total};
  }
  // A 206 with offset 0 matches neither test and ends as refused.
  if (response.status == 200) return {offset > 0 ? Kind::startOver : Kind::fresh};
  return {Kind::refused};
}
