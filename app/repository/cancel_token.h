#pragma once

#include <QObject>

// Cancels one transfer. A transfer listens to `cancelled`; cancelling twice is harmless.
class CancelToken : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  bool isCancelled() const { return _cancelled; }
  void cancel() {
    if (_cancelled) return;
    _cancelled = true;
    Q_EMIT cancelled();
  }

 Q_SIGNALS:
  void cancelled();

 private:
  bool _cancelled = false;
};
