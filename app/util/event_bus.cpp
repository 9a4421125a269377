/*
 * Keeps subscriber lists by exact event type and a queue of fired events. Firing pairs the event
 * with the subscribers live at that moment and posts one flush to the event loop, which delivers
 * in firing order. Liveness is tested again before each delivery. Nothing here locks, so
 * subscribing, firing and delivery belong on the bus's own thread.
 */
#include "util/event_bus.h"

#include <algorithm>

namespace {
std::unique_ptr<EventBus>& shared() {
  static std::unique_ptr<EventBus> bus;
  return bus;
}

// A null context means two things: none was given, which is fine, or the object has died.
// hasContext tells them apart.
bool live(const std::shared_ptr<event_bus_detail::Subscriber>& s) {
  return s->active && (!s->hasContext || s->context);
}
}  // namespace

EventBus::EventBus() = default;
EventBus::~EventBus() = default;

EventBus& EventBus::instance() {
  auto& bus = shared();
  if (!bus) bus = std::make_unique<EventBus>();
  return *bus;
}

void EventBus::resetInstance() {
  shared().reset();
}

void EventBus::addSubscriber(std::type_index type, SubscriberPtr s) {
  auto& list = _subscribers[type];
  // Dead entries are removed only when the same type gains a subscriber; until then the other
  // methods filter them out.
  std::erase_if(list, [](const SubscriberPtr& p) { return !live(p); });
  list.push_back(std::move(s));
}

int EventBus::activeCount(std::type_index type) const {
  const auto it = _subscribers.find(type);
  if (it == _subscribers.end()) return 0;
  return static_cast<int>(std::count_if(it->second.begin(), it->second.end(), live));
}

void EventBus::enqueue(std::type_index type, std::shared_ptr<const void> event) {
  const auto it = _subscribers.find(type);
  if (it == _subscribers.end()) return;
  std::vector<SubscriberPtr> now;
  for (const auto& s : it->second)
    if (live(s)) now.push_back(s);
  if (now.empty()) return;
  _pending.push_back(Pending{std::move(event), std::move(now)});
  if (!_flushScheduled) {
    _flushScheduled = true;
    QMetaObject::invokeMethod(this, &EventBus::flush, Qt::QueuedConnection);
  }
}

void EventBus::flush() {
  // Cleared before delivering, so that an event fired by a subscriber can schedule the next flush.
  _flushScheduled = false;
  // Only what was fired before this turn: an event fired by a subscriber waits for the next turn
  // of the event loop, like any other.
  std::size_t count = _pending.size();
  QPointer<EventBus> guard(this);
  while (count-- > 0 && !_pending.empty()) {
    // Moved into a local because a subscriber may fire events, run a nested event loop that
    // flushes, or destroy the bus, each of which changes _pending.
    Pending p = std::move(_pending.front());
    _pending.pop_front();
    for (const auto& s : p.subscribers) {
      if (!live(s)) continue;  // cancelled after the event was fired
      s->deliver(p.event.get());
      // From here on no member may be touched; p is a local and remains valid.
      if (!guard) return;  // a subscriber reset the bus
    }
  }
  if (!_pending.empty() && !_flushScheduled) {
    _flushScheduled = true;
    QMetaObject::invokeMethod(this, &EventBus::flush, Qt::QueuedConnection);
  }
}
