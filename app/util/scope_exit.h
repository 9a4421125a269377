#pragma once

#include <utility>

// Runs a callable when the scope ends, however it ends (return, co_return, an exception): a
// "busy" flag set at the start of a coroutine is cleared even when an error escapes it, so later
// work is not shut out. In a member coroutine, the callable checks the object's guard itself
// (the object may have died while the coroutine waited).
template <class F>
class [[nodiscard]] ScopeExit {
 public:
  explicit ScopeExit(F onExit) : _onExit(std::move(onExit)) {}
  ~ScopeExit() { _onExit(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  F _onExit;
};
