#pragma once

#include <QStringList>

#include <memory>

class QApplication;
class SingleInstance;

// What makes the process a well-behaved desktop application before its window exists: the
// application icon and desktop entry name, the log (stderr and a rotating file; --verbose adds the
// debug lines) and one instance per user (`--demo` has its own).
class DesktopSession {
 public:
  DesktopSession();
  ~DesktopSession();

  // False when the process should end now with `*exitCode`: another instance runs and was asked
  // to bring its window forward (0).
  bool begin(QApplication& app, const QStringList& arguments, int* exitCode);

 private:
  std::unique_ptr<SingleInstance> _instance;
};
