#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace event_bus_detail {
struct Subscriber {
  std::function<void(const void*)> deliver;
  QPointer<QObject> context;
  bool hasContext = false;
  bool active = true;
};
}  // namespace event_bus_detail

// One subscription to the event bus; cancelled when it is destroyed, reassigned or cancel() is
// called. Safe to outlive the bus.
class EventSubscription {
 public:
  EventSubscription() = default;
  EventSubscription(EventSubscription&& other) noexcept = default;
  EventSubscription& operator=(EventSubscription&& other) noexcept {
    if (this != &other) {
      cancel();
      _subscriber = std::move(other._subscriber);
    }
    return *this;
  }
  EventSubscription(const EventSubscription&) = delete;
  EventSubscription& operator=(const EventSubscription&) = delete;
  ~EventSubscription() { cancel(); }

  void cancel() {
    if (_subscriber) _subscriber->active = false;
    _subscriber.reset();
  }
  bool isActive() const { return _subscriber && _subscriber->active; }

 private:
  friend class EventBus;
  explicit EventSubscription(std::shared_ptr<event_bus_detail::Subscriber> s)
      : _subscriber(std::move(s)) {}
  std::shared_ptr<event_bus_detail::Subscriber> _subscriber;
};

// The app-wide broadcast of typed events. Firing never runs a subscriber inside the call: events
// are delivered from the event loop, in firing order, to the subscriptions that existed when the
// event was fired (and are still active, with their context object alive). An event nobody
// subscribes to is dropped; nothing is buffered for later subscribers. Subscriptions match the
// exact event type.
class EventBus : public QObject {
  Q_OBJECT
 public:
  EventBus();
  ~EventBus() override;

  // `handler(const E&)` runs for every later event of type E while the returned subscription is
  // held and `context` (normally the subscribing screen) is alive.
  template <class E, class F>
  [[nodiscard]] EventSubscription subscribe(QObject* context, F&& handler) {
    auto s = std::make_shared<event_bus_detail::Subscriber>();
    s->context = context;
    s->hasContext = context != nullptr;
    s->deliver = [h = std::forward<F>(handler)](const void* e) { h(*static_cast<const E*>(e)); };
    addSubscriber(std::type_index(typeid(E)), s);
    return EventSubscription(std::move(s));
  }

  template <class E>
  void fire(E event) {
    enqueue(std::type_index(typeid(E)), std::make_shared<const E>(std::move(event)));
  }

  // Active subscriptions to E (tests and diagnostics).
  template <class E>
  int subscriberCount() const {
    return activeCount(std::type_index(typeid(E)));
  }

  // The shared bus, created on first use.
  static EventBus& instance();
  // Drops the shared bus with its pending events (tests).
  static void resetInstance();

 private:
  using SubscriberPtr = std::shared_ptr<event_bus_detail::Subscriber>;
  struct Pending {
    std::shared_ptr<const void> event;
    std::vector<SubscriberPtr> subscribers;
  };

  void addSubscriber(std::type_index type, SubscriberPtr s);
  void enqueue(std::type_index type, std::shared_ptr<const void> event);
  int activeCount(std::type_index type) const;
  void flush();

  std::unordered_map<std::type_index, std::vector<SubscriberPtr>> _subscribers;
  std::deque<Pending> _pending;
  bool _flushScheduled = false;
};

// The shared bus.
inline EventBus& eventBus() {
  return EventBus::instance();
}
