/*
 * Looks up the overlay host of the context on each call and forwards to its notification; without
 * a host, showing and hiding do nothing and the current text is empty.
 */
#include "widget/error_notification.h"

#include "util/timings.h"
#include "widget/message_bar.h"
#include "widget/overlay_host.h"

void ErrorNotification::show(const QWidget* context, const QString& message) {
  if (OverlayHost* w = OverlayHost::of(context))
    w->errorNotification()->showMessage(message, Timings::current().toastDuration);
}

void ErrorNotification::hideCurrent(const QWidget* context) {
  if (OverlayHost* w = OverlayHost::of(context)) w->errorNotification()->hideCurrent();
}

QString ErrorNotification::currentText(const QWidget* context) {
  OverlayHost* w = OverlayHost::of(context);
  return w ? w->errorNotification()->currentText() : QString();
}
