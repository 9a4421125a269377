#pragma once

#include <QObject>
#include <QString>

#include <concepts>
#include <deque>
#include <exception>
#include <utility>
#include <variant>

class BlocBase;

// Watches every state machine of the application. The default does nothing.
class BlocObserver {
 public:
  virtual ~BlocObserver() = default;
  virtual void onCreate(const BlocBase&) {}
  virtual void onEvent(const BlocBase&, std::size_t /*eventIndex*/) {}
  virtual void onTransition(const BlocBase&) {}
  virtual void onClose(const BlocBase&) {}

  // The observer every bloc reports to; nullptr means none. Not owned.
  static BlocObserver* current();
  static void install(BlocObserver* observer);
};

// Untyped part of a state machine: the signal and the name the observer sees.
class BlocBase : public QObject {
  Q_OBJECT
 public:
  explicit BlocBase(QString name, QObject* parent = nullptr);
  ~BlocBase() override;

  const QString& name() const { return _name; }

 Q_SIGNALS:
  // Emitted after every real change of the state (never for an equal state).
  void stateChanged();

 protected:
  void reportCreated();
  void reportEvent(std::size_t index);
  void reportTransition();

 private:
  QString _name;
};

// A state machine: events in, value states out. Events are handled in arrival order; an event
// added while another is being handled is queued behind it. An exception from a handler reaches
// the caller of add() once the queue is empty; it never stops later events. A handler that waits (a
// coroutine) returns at its first suspension, so later events are handled while it waits.
template <class State, class Event>
requires std::equality_comparable<State>
class Bloc : public BlocBase {
 public:
  using StateType = State;
  using EventType = Event;

  explicit Bloc(QString name, State initial = State{}, QObject* parent = nullptr)
      : BlocBase(std::move(name), parent), _state(std::move(initial)) {
    reportCreated();
  }

  const State& state() const { return _state; }

  void add(Event event) {
    _queue.push_back(std::move(event));
    if (_dispatching) return;
    _dispatching = true;
    // A handler that throws must not shut the machine: the events queued behind it are still
    // handled, and then the first error reaches the caller.
    std::exception_ptr failure;
    while (!_queue.empty()) {
      Event next = std::move(_queue.front());
      _queue.pop_front();
      reportEvent(next.index());
      try {
        onEvent(next);
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    }
    _dispatching = false;
    if (failure) std::rethrow_exception(failure);
  }

 protected:
  virtual void onEvent(const Event& event) = 0;

  // Copy the state current now, change the copy, and emit it if it differs.
  template <class F>
  void update(F&& change) {
    State next = _state;
    std::forward<F>(change)(next);
    emitState(std::move(next));
  }

  void emitState(State next) {
    if (next == _state) return;
    _state = std::move(next);
    reportTransition();
    Q_EMIT stateChanged();
  }

 private:
  State _state;
  std::deque<Event> _queue;
  bool _dispatching = false;
};
