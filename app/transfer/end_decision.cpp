#include "transfer/end_decision.h"

EndDecision EndDecision::of(const TransferEnding& e, const TransferOptions& options) {
  using Abort = TransferAbort;
  if (e.abort == Abort::cancelled) return {Kind::cancelled};
  if (e.abort == Abort::stopped) return {Kind::stopped};
  if (e.abort == Abort::open) return {Kind::openFailed};
  if (e.abort == Abort::write) return {Kind::writeFailed};
  if (e.abort == Abort::rangeMismatch || (e.abort == Abort::status && e.status == 416))
    return {e.restarted ? Kind::notContinuation : Kind::startWhole};
  if (e.abort == Abort::tooLong) return {Kind::changed};
  if (e.abort == Abort::status || (e.responseDone && e.status != 200 && e.status != 206)) {
    if (e.status == 404) return {e.companion ? Kind::absent : Kind::notFound};
    return {Kind::refused};
  }
  if (!e.responseDone) {
    // An attempt that brought bytes no earlier one had goes on at once and the count starts
    // again: only attempts in a row without progress count toward giving up.
    if (options.retries > 0 && (e.progressed || e.attempt < options.retries)) {
      if (e.progressed) return {Kind::retry, 0, options.resumeDelay};
      return {Kind::retry, e.attempt + 1, options.retryDelay * (1 << e.attempt)};
    }
    return {Kind::giveUp};
  }
  return {Kind::complete};
}
