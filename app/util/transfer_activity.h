#pragma once

#include <QObject>

// Whether a copy or an export is running: thumbnails give way to it (they wait, or go one at a
// time). Every copy path holds a TransferActivity::Scope for as long as it transfers; a count, so
// overlapping copies are fine. Main thread only.
class TransferActivity : public QObject {
  Q_OBJECT
 public:
  static TransferActivity& instance();

  bool busy() const { return _count > 0; }
  void begin();
  void end();

  // Marks a transfer for its lifetime.
  class Scope {
   public:
    Scope() { instance().begin(); }
    ~Scope() { instance().end(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  };

 Q_SIGNALS:
  void busyChanged(bool busy);

 private:
  int _count = 0;
};
