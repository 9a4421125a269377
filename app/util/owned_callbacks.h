#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <utility>

// Calls a callback slot (a std::function member that an owner assigns) through a copy, so the
// callback may assign its own slot while it runs. An empty slot does nothing.
template <class... Args, class... Given>
void invokeSlot(const std::function<void(Args...)>& slot, Given&&... given) {
  if (!slot) return;
  const auto copy = slot;
  copy(std::forward<Given>(given)...);
}

// Callbacks that an owner leaves in the slots of a longer-lived service (the command client,
// discovery). Each runs only while the owner is alive and gets it as its first argument. The
// callbacks made by once() of one OwnedCallbacks answer one attempt: the first of them to be
// called disarms all of them (e.g. the command client calls onConnected again on every
// automatic reconnect, which must not be taken for a second answer).
template <class Owner>
class OwnedCallbacks {
 public:
  explicit OwnedCallbacks(Owner* owner) : _owner(owner), _armed(std::make_shared<bool>(true)) {}

  // `handler(Owner&, args...)`, for the first call of any once() callback of this set only.
  template <class F>
  auto once(F handler) const {
    return [owner = _owner, armed = _armed, handler = std::move(handler)](auto&&... args) {
      if (!*armed) return;
      *armed = false;
      if (owner) handler(*owner, std::forward<decltype(args)>(args)...);
    };
  }

  // `handler(Owner&, args...)`, on every call while the owner is alive.
  template <class F>
  auto always(F handler) const {
    return [owner = _owner, handler = std::move(handler)](auto&&... args) {
      if (owner) handler(*owner, std::forward<decltype(args)>(args)...);
    };
  }

 private:
  QPointer<Owner> _owner;
  std::shared_ptr<bool> _armed;
};
