#pragma once

#include <QString>

class QWidget;

// The snack bar of the overlay host (the main window): one short message at the bottom for a few
// seconds (Timings::snackBarDuration). Showing a message first hides the one shown.
class SnackBar {
 public:
  // `context` is any widget of the window (a page, a view); with none placed yet, the current
  // host is used. Does nothing when there is no host.
  static void show(const QWidget* context, const QString& text);
  static void hideCurrent(const QWidget* context);
  // The message shown, or an empty text.
  static QString currentText(const QWidget* context);
};
