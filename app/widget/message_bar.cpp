/*
 * Shows one message at a time as a rounded box floating over its parent window. showMessage()
 * clears the old message, sets the new text, works out the geometry for it, shows the box and
 * starts a single-shot timer whose timeout runs hideCurrent(). The box is in no layout of its own
 * making on the window, so it follows the window's size through an event filter, which calls
 * place() again while the box is visible.
 */
#include "widget/message_bar.h"

#include "widget/accessible_role.h"
#include "widget/icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {
constexpr int kMessageBarMargin = 24;  // from the window's edge
constexpr int kMaxWidth = 640;
constexpr int kMessageBarRadius = 6;
}  // namespace

MessageBar::MessageBar(QWidget* window, const Look& look)
    : QWidget(window), _look(look), _label(new QLabel(this)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  accessibility::setRole(this, QAccessible::AlertMessage);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(18, 12, 18, 12);
  row->setSpacing(10);
  if (!look.iconName.isEmpty()) {
    _icon = new QLabel(this);
    _icon->setPixmap(icons::pixmap(look.iconName, QSize(18, 18), look.text));
    _icon->setFixedSize(18, 18);
    _icon->setAccessibleName(look.iconMeaning);
    // Top alignment keeps the icon beside the first line when the text wraps.
    row->addWidget(_icon, 0, Qt::AlignTop);
  }
  _label->setObjectName(QStringLiteral("message"));
  // Messages may carry names that came from the telescope: never read them as markup.
  _label->setTextFormat(Qt::PlainText);
  _label->setWordWrap(true);
  QFont f = _label->font();
  f.setPixelSize(14);
  _label->setFont(f);
  QPalette pal = _label->palette();
  pal.setColor(QPalette::WindowText, look.text);
  _label->setPalette(pal);
  row->addWidget(_label, 1);
  // Single shot: one timeout ends one message, and the timer rests until the next showMessage().
  _timer.setSingleShot(true);
  connect(&_timer, &QTimer::timeout, this, &MessageBar::hideCurrent);
  window->installEventFilter(this);
  hide();
}

void MessageBar::showMessage(const QString& text, std::chrono::milliseconds duration) {
  // Stops the old timer too, so the time left of an earlier message cannot cut this one short.
  // Hiding first also makes the show() below send a new Show event, on which OverlayHost restacks
  // its overlays.
  hideCurrent();
  _label->setText(text);
  setAccessibleName(text);
  // Must follow setText(): the height depends on how the new text wraps.
  place();
  show();
  // Screen readers announce the message as it appears.
  QAccessibleEvent alert(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
  _timer.start(duration);
}

void MessageBar::hideCurrent() {
  _timer.stop();
  hide();
  _label->clear();
}

// Goes by visibility, so the text is also empty while the window itself is hidden.
QString MessageBar::currentText() const {
  return isVisible() ? _label->text() : QString();
}

void MessageBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(_look.fill);
  p.drawRoundedRect(QRectF(rect()), kMessageBarRadius, kMessageBarRadius);
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
  // A hidden bar can skip this, as showMessage() places it anew. The base class's result is
  // returned, so the window still handles its own resize.
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
  return QWidget::eventFilter(watched, event);
}

void MessageBar::place() {
  const QWidget* window = parentWidget();
  // A window 1000 wide gives min(640, 952) = 640, centred at x = 180; one 400 wide gives 352 at x
  // = 24. Below 48 the width stays at 0 instead of going negative.
  const int w = std::max(0, std::min(kMaxWidth, window->width() - 2 * kMessageBarMargin));
  // The wrapping label makes the height depend on the width, so the width has to be settled first.
  const int h = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(w)
                                              : layout()->totalSizeHint().height();
  // For the bottom edge, a window 700 high and a bar 44 high give y = 700 - 24 - 44 = 632.
  const int y =
      _look.edge == Edge::Top ? kMessageBarMargin : window->height() - kMessageBarMargin - h;
  setGeometry((window->width() - w) / 2, y, w, h);
}
