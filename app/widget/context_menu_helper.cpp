/*
 * Shows a context menu as a child widget covering the whole window, with the menu's box placed
 * inside it near the requested point. Because the overlay fills the window, a press beside the box
 * lands on it and becomes a dismiss request, as does Escape. The helper is a single shared object:
 * showing a menu stores a closing function and sets a flag, and hiding runs that function once and
 * clears both.
 */
#include "widget/context_menu_helper.h"

#include "widget/accessible_role.h"
#include "widget/overlay_host.h"
#include "widget/overlay_menu_item.h"
#include "widget/theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
constexpr int kInnerSpace = 5;
constexpr qreal kContextMenuHelperRadius = 6;

// The menu's box: the dialogs' opaque light grey, thin grey border, rounded corners.
class MenuBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a pixel inwards, the 1 px border falls on whole pixels and isn't cut off at the
    // widget's edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kContextMenuHelperRadius,
                        kContextMenuHelperRadius);
    p.fillPath(path, theme::kDialogBox);
    p.setPen(QPen(theme::kMenuBorder, 1));
    p.drawPath(path);
  }
};

// A divider between two entries: 1 thick, light grey, inset 6 at both ends.
class MenuDivider : public QWidget {
 public:
  explicit MenuDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect().adjusted(6, 0, -6, 0), QColor(0xd0, 0xd0, 0xd0));
  }
};
}  // namespace

ContextMenuOverlay::ContextMenuOverlay(QWidget* window, QPoint globalPosition,
                                       const QList<ContextMenuItem>& items)
    : QWidget(window), _globalPosition(globalPosition) {
  setObjectName(QStringLiteral("ContextMenu"));
  setAccessibleName(QStringLiteral("Context menu"));
  setFocusPolicy(Qt::StrongFocus);
  _box = new MenuBox(this);
  _box->setPalette(theme::dialogPalette(_box->palette()));
  _box->setObjectName(QStringLiteral("ContextMenuBox"));
  accessibility::setRole(_box, QAccessible::PopupMenu);
  _box->setAccessibleName(QStringLiteral("Context menu"));
  auto* column = new QVBoxLayout(_box);
  column->setContentsMargins(kInnerSpace, kInnerSpace, kInnerSpace, kInnerSpace);
  column->setSpacing(0);
  int width = 0;
  for (qsizetype i = 0; i < items.size(); ++i) {
    const ContextMenuItem& item = items.at(i);
    if (i > 0) column->addWidget(new MenuDivider(_box));
    OverlayMenuItem::Style style;
    style.width = item.width;
    style.height = item.height;
    style.innerHorizontal = item.innerHorizontal;
    style.outerVertical = item.outerVertical;
    style.background = item.background;
    auto* entry = new OverlayMenuItem(item.text, item.onTap, style, _box);
    entry->setObjectName(QStringLiteral("ContextMenuItem%1").arg(i));
    column->addWidget(entry);
    width = std::max(width, item.width);
  }
  // The widest entry sets the width, plus the space on both sides: entries of 120 and 160 give a
  // box of 170.
  _box->setFixedWidth(width + 2 * kInnerSpace);
  _box->adjustSize();
  window->installEventFilter(this);
  // The overlay must have the window's size before place(), which checks the box against the
  // overlay's width and height.
  setGeometry(window->rect());
  place();
  show();
  raise();
  // Without the focus, Escape would not reach keyPressEvent().
  setFocus();
}

void ContextMenuOverlay::place() {
  const QPoint local = parentWidget()->mapFromGlobal(_globalPosition);
  const QSize size = _box->sizeHint().expandedTo(_box->size());
  // Kept inside the window: near the right or bottom edge the menu opens to the other side.
  int x = local.x();
  int y = local.y();
  // In a window 800 wide, a box of 200 asked for at x 700 would end at 900, so it goes to 500,
  // left of the point. The lower limit 0 keeps its left edge visible.
  if (x + size.width() > width()) x = std::max(0, local.x() - size.width());
  // Vertically the box only moves up until it fits: with a height of 600, a box of 150 asked for
  // at y 500 starts at 450.
  if (y + size.height() > height()) y = std::max(0, height() - size.height());
  _box->setGeometry(QRect(QPoint(x, y), size));
}

void ContextMenuOverlay::mousePressEvent(QMouseEvent*) {
  // A press outside the box (inside it the entries take it).
  Q_EMIT dismissRequested();
}

void ContextMenuOverlay::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    Q_EMIT dismissRequested();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Keeps the overlay covering the window while it is resized and places the box again from the
// original global point. The event is passed on, so the window still handles its own resize.
bool ContextMenuOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    place();
  }
  return QWidget::eventFilter(watched, event);
}

ContextMenuHelper& ContextMenuHelper::instance() {
  static ContextMenuHelper helper;
  return helper;
}

void ContextMenuHelper::showContextMenu(QPoint globalPosition, const QList<ContextMenuItem>& items,
                                        QWidget* context) {
  QWidget* window = OverlayHost::of(context);
  if (!window && context) window = context->window();
  if (!window || items.isEmpty()) return;
  // Must be read before the overlay is constructed, as its constructor takes the focus.
  QPointer<QWidget> focusBefore = QApplication::focusWidget();
  auto* overlay = new ContextMenuOverlay(window, globalPosition, items);
  QPointer<ContextMenuOverlay> guard(overlay);
  QObject::connect(overlay, &ContextMenuOverlay::dismissRequested, overlay,
                   [] { ContextMenuHelper::instance().hideContextMenu(); });
  _overlay = overlay;
  _close = [guard, focusBefore] {
    // The overlay is the window's child and may already have been destroyed with it; then there is
    // nothing to close.
    if (!guard) return;
    guard->hide();
    // Deletion waits for the event loop because the request to close can come from the overlay's
    // own event handler, which is still running.
    guard->deleteLater();
    if (focusBefore) focusBefore->setFocus();
  };
  _isShowing = true;
}

void ContextMenuHelper::hideContextMenu() {
  // Makes a repeated call harmless, or one made before any menu was shown.
  if (!_isShowing) return;
  if (_close) _close();
  _close = nullptr;
  _isShowing = false;
}
