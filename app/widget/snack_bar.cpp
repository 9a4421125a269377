/*
 * Stateless forwarding: each call looks up the overlay host for the given widget and passes the
 * request to that host's message bar, or does nothing when no host is found.
 */
#include "widget/snack_bar.h"

#include "util/timings.h"
#include "widget/message_bar.h"
#include "widget/overlay_host.h"

void SnackBar::show(const QWidget* context, const QString& text) {
  if (OverlayHost* w = OverlayHost::of(context))
    w->snackBar()->showMessage(text, Timings::current().snackBarDuration);
}

void SnackBar::hideCurrent(const QWidget* context) {
  if (OverlayHost* w = OverlayHost::of(context)) w->snackBar()->hideCurrent();
}

QString SnackBar::currentText(const QWidget* context) {
  OverlayHost* w = OverlayHost::of(context);
  return w ? w->snackBar()->currentText() : QString();
}
