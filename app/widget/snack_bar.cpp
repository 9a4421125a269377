#include "widget/snack_bar.h"

#include "util/timings.h"
#include "widget/main_window.h"
#include "widget/message_bar.h"

void SnackBar::show(const QWidget* context, const QString& text) {
  if (MainWindow* w = MainWindow::of(context))
    w->snackBar()->showMessage(text, Timings::current().snackBarDuration);
}

void SnackBar::hideCurrent(const QWidget* context) {
  if (MainWindow* w = MainWindow::of(context)) w->snackBar()->hideCurrent();
}

QString SnackBar::currentText(const QWidget* context) {
  MainWindow* w = MainWindow::of(context);
  return w ? w->snackBar()->currentText() : QString();
}
