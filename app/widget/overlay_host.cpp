/*
 * Keeps one content widget and four overlays as children of the host and holds their stacking
 * order. Only the content goes into the layout; the overlays lie outside it. Whatever can disturb
 * the order, new content or an overlay being shown, leads to restackOverlays(). Each new host also
 * records itself as the current one, which the static lookups fall back on.
 */
#include "widget/overlay_host.h"

#include "widget/dialog_layer.h"
#include "widget/loading_veil.h"
#include "widget/message_bar.h"
#include "widget/theme.h"

#include <QEvent>
#include <QVBoxLayout>

namespace {
// Becomes null by itself when the host is destroyed, so current() cannot return a dangling
// pointer.
QPointer<OverlayHost> g_current;
}

OverlayHost::OverlayHost(QWidget* parent)
    : QWidget(parent),
      _loadingVeil(new LoadingVeil(this)),
      _snackBar(new MessageBar(this, {.edge = MessageBar::Edge::Bottom,
                                      .fill = theme::kSnackFill,
                                      .text = theme::kDialogText})),
      _dialogLayer(new DialogLayer(this)),
      _errorNotification(new MessageBar(this, {.edge = MessageBar::Edge::Top,
                                               .fill = theme::kErrorFill,
                                               .text = Qt::white,
                                               .iconName = QStringLiteral("ic_exclamation_mark"),
                                               .iconMeaning = QStringLiteral("Error")})) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _snackBar->setObjectName(QStringLiteral("SnackBar"));
  _errorNotification->setObjectName(QStringLiteral("ErrorNotification"));
  // The filter lets the host see each overlay's Show event. The casts give the list a single
  // element type.
  for (QWidget* overlay :
       {static_cast<QWidget*>(_loadingVeil), static_cast<QWidget*>(_snackBar),
        static_cast<QWidget*>(_dialogLayer), static_cast<QWidget*>(_errorNotification)})
    overlay->installEventFilter(this);
  restackOverlays();
  g_current = this;
}

OverlayHost::~OverlayHost() {
  _dialogLayer->closeAll();
  delete _content.data();
}

// The old content is deleted at once, not later, so nothing may still be running in it. Null
// leaves the host empty. A widget added to the layout becomes the topmost child, hence the
// restacking at the end.
void OverlayHost::setContent(QWidget* content) {
  delete _content.data();
  _content = content;
  if (content) layout()->addWidget(content);
  restackOverlays();
}

OverlayHost* OverlayHost::current() {
  return g_current.data();
}

// Starts at the widget itself and walks up, so the nearest host wins. A null widget skips the loop
// and gets the current host, which may be nullptr.
OverlayHost* OverlayHost::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (auto* host = qobject_cast<OverlayHost*>(const_cast<QWidget*>(w))) return host;
  return current();
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
  // Any overlay that raises itself when shown must not climb above the layers meant to be
  // above it.
  if (event->type() == QEvent::Show && watched != this) restackOverlays();
  // Raising sends no Show event, so the restacking does not come back here. The base class's
  // result lets the overlay receive its event as usual.
  return QWidget::eventFilter(watched, event);
}

// Each raise() puts its widget on top of all its siblings, so the order of the calls is the
// stacking order and the last one ends topmost. This keeps an error readable above an open dialog.
void OverlayHost::restackOverlays() {
  _loadingVeil->raise();
  _snackBar->raise();
  _dialogLayer->raise();
  _errorNotification->raise();
}
