#pragma once

#include <QString>

class QWidget;

// The error notification of the overlay host (the main window): a red-tinted message at the top,
// above dialogs, for a few seconds (Timings::toastDuration). A new one replaces the one shown.
class ErrorNotification {
 public:
  static void show(const QWidget* context, const QString& message);
  static void hideCurrent(const QWidget* context);
  static QString currentText(const QWidget* context);
};
