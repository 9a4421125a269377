#pragma once

#include <QList>
#include <QObject>

#include <memory>
#include <utility>

// Connections that answer one attempt of a longer-lived sender (the command client's connect):
// the first of them to be called disarms all of them, since the client signals `connected` again
// on every automatic reconnect, which must not be taken for a second answer. Beginning the next
// attempt, or the end of the holder, disconnects them (a handler never disconnects itself).
class SignalAttempt {
 public:
  SignalAttempt() = default;
  SignalAttempt(const SignalAttempt&) = delete;
  SignalAttempt& operator=(const SignalAttempt&) = delete;
  ~SignalAttempt() { end(); }

  // Drops the previous attempt's connections; the following on() calls make up the new one.
  void begin() {
    end();
    _armed = std::make_shared<bool>(true);
  }

  // `handler()` when `signal` of `sender` comes first among this attempt's signals; `context` as
  // in QObject::connect (the handler never runs once it is gone).
  template <class Sender, class Signal, class Handler>
  void on(const Sender* sender, Signal signal, const QObject* context, Handler handler) {
    _connections << QObject::connect(sender, signal, context,
                                     [armed = _armed, handler = std::move(handler)] {
                                       if (!*armed) return;
                                       *armed = false;
                                       handler();
                                     });
  }

  void end() {
    for (const QMetaObject::Connection& c : std::as_const(_connections)) QObject::disconnect(c);
    _connections.clear();
  }

 private:
  std::shared_ptr<bool> _armed = std::make_shared<bool>(true);
  QList<QMetaObject::Connection> _connections;
};
