/*
 * Draws a text button with an arrow and sizes it to its label. sizeHint() and paintEvent() use the
 * same padding, gap and arrow constants, so a change to the layout in one must be made in the
 * other. Press and click handling comes from QAbstractButton.
 */
#include "enter/view/connect_button.h"

#include "widget/icons.h"
#include "widget/theme.h"

#include <QPainter>

namespace {
constexpr int kArrow = 15;
constexpr int kConnectButtonGap = 3;
const QMargins kPadding(14, 6, 10, 6);
constexpr qreal kBorder = 1.5;
constexpr qreal kRadius = 5;
}  // namespace

ConnectButton::ConnectButton(const QString& label, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent) {
  setObjectName(QStringLiteral("ConnectButton"));
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  QFont f = font();
  f.setPixelSize(14);
  setFont(f);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // An empty callback is not connected, since calling an empty std::function throws.
  if (onTap) connect(this, &QAbstractButton::clicked, this, [cb = std::move(onTap)] { cb(); });
  // The pressed fill follows the pointer: down, then up or cancel.
  connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
  connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
}

// For a label 60 px wide in a font 17 px high, the width is 14 + 60 + 3 + 15 + 10 = 102 and the
// height 6 + max(17, 15) + 6 = 29.
QSize ConnectButton::sizeHint() const {
  const QFontMetrics fm(font());
  const int content = fm.horizontalAdvance(text()) + kConnectButtonGap + kArrow;
  const int height = std::max(fm.height(), kArrow);
  return {kPadding.left() + content + kPadding.right(),
          kPadding.top() + height + kPadding.bottom()};
}

void ConnectButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A pen is centred on its outline, so the box shrinks by half the border, 0.75 px, on each side;
  // otherwise the outer half would be clipped.
  const QRectF box = QRectF(rect()).adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2);
  p.setPen(QPen(theme::kAccent, kBorder));
  p.setBrush(isDown() ? QColor(0, 0, 0, 97) : QColor(Qt::transparent));
  p.drawRoundedRect(box, kRadius, kRadius);

  const QRect content = rect().marginsRemoved(kPadding);
  const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
  p.setPen(theme::kAccent);
  p.setFont(font());
  p.drawText(QRect(content.left(), content.top(), textWidth, content.height()),
             Qt::AlignLeft | Qt::AlignVCenter, text());
  const QPixmap arrow = icons::pixmap(QStringLiteral("ic_right_arrow"), QSize(kArrow, kArrow), {},
                                      devicePixelRatioF());
  // QRect::center() rounds down: for content from y = 6 with height 18 it gives 14. Adding 1
  // yields the true middle, 15, and the arrow starts at 7.5.
  p.drawPixmap(QPointF(content.left() + textWidth + kConnectButtonGap,
                       content.center().y() + 1 - kArrow / 2.0),
               arrow);
}
