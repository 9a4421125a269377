#include "widget/error_notification.h"

#include "util/timings.h"
#include "widget/main_window.h"
#include "widget/message_bar.h"

void ErrorNotification::show(const QWidget* context, const QString& message) {
  if (MainWindow* w = MainWindow::of(context))
    w->errorNotification()->showMessage(message, Timings::current().toastDuration);
}

void ErrorNotification::hideCurrent(const QWidget* context) {
  if (MainWindow* w = MainWindow::of(context)) w->errorNotification()->hideCurrent();
}

QString ErrorNotification::currentText(const QWidget* context) {
  MainWindow* w = MainWindow::of(context);
  return w ? w->errorNotification()->currentText() : QString();
}
