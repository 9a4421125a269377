#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

// SIGINT (Ctrl-C in the terminal that started the program) and SIGTERM end the application the
// way closing its window does, so that everything is taken down in order (the demo's folders
// too). The handler only writes the signal's number to a socket pair; the UI thread reads it
// through a QSocketNotifier. After the first signal the default actions are back, so a second
// one ends a process that hangs on its way out.
class QuitOnSignals : public QObject {
  Q_OBJECT
 public:
  explicit QuitOnSignals(QObject* parent = nullptr);
  ~QuitOnSignals() override;

 Q_SIGNALS:
  // After the windows were closed and the application told to quit.
  void quitRequested();

 private:
  void onSignal();
  void restoreDefaults();

  QSocketNotifier* _notifier = nullptr;
  bool _installed = false;
  struct sigaction _oldInt {};
  struct sigaction _oldTerm {};
};
