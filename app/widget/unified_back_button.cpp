/*
 * Draws an outlined button by hand and reports its size from the same numbers. The outer margins,
 * the box, the inner margins and the content nest in that order in both sizeHint and paintEvent,
 * so a change to one of the two methods needs the same change in the other. The tap callback hangs
 * on the clicked signal of QAbstractButton.
 */
#include "widget/unified_back_button.h"

#include "widget/icons.h"
#include "widget/theme.h"

#include <QPainter>

namespace {
constexpr int kHeight = 25;
constexpr int kIcon = 12;
constexpr int kUnifiedBackButtonGap = 3;
}  // namespace

UnifiedBackButton::UnifiedBackButton(QMargins outerSpace, std::function<void()> onTap,
                                     QMargins innerSpace, const QString& text, QWidget* parent)
    : QAbstractButton(parent), _outer(outerSpace), _inner(innerSpace) {
  setObjectName(QStringLiteral("UnifiedBackButton"));
  setText(text);
  setCursor(Qt::PointingHandCursor);
  // Reachable with the Tab key, while a mouse click does not move the focus here.
  setFocusPolicy(Qt::TabFocus);
  QFont f = font();
  // The size hint measures the text with this font, so it has to be the one used for painting too.
  f.setPixelSize(13);
  setFont(f);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  if (onTap) connect(this, &QAbstractButton::clicked, this, [cb = std::move(onTap)] { cb(); });
}

UnifiedBackButton::UnifiedBackButton(const QString& text, std::function<void()> onTap,
                                     QWidget* parent)
    : UnifiedBackButton(QMargins(), std::move(onTap), QMargins(8, 0, 10, 0), text, parent) {}

QSize UnifiedBackButton::sizeHint() const {
  const int content = kIcon + kUnifiedBackButtonGap + fontMetrics().horizontalAdvance(text());
  // With the default margins and a text 30 px wide: 8 + 12 + 3 + 30 + 10 = 63 wide and 25 high.
  return QSize(_outer.left() + _inner.left() + content + _inner.right() + _outer.right(),
               _outer.top() + kHeight + _outer.bottom());
}

void UnifiedBackButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect().marginsRemoved(_outer)).adjusted(0.5, 0.5, -0.5, -0.5);
  // Pressed and normal backgrounds are both clear: pressing does not change the look.
  p.setPen(QPen(theme::kAccent, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(box, 3, 3);
  // Keyboard focus shows as a dotted outline 2 px inside the border.
  if (hasFocus()) {
    p.setPen(QPen(theme::kAccent, 1, Qt::DotLine));
    p.drawRoundedRect(box.adjusted(2, 2, -2, -2), 2, 2);
  }
  const QRect content = rect().marginsRemoved(_outer).marginsRemoved(_inner);
  const QPixmap arrow = icons::pixmap(QStringLiteral("icon_right_arrow"), QSize(kIcon, kIcon),
                                      theme::kAccent, devicePixelRatioF());
  // QRect::center() uses the last pixel row, hence the + 1: a content rect from 0 to 24 has its
  // centre at 12, and the arrow starts at 12 + 1 - 6 = 7.
  p.drawPixmap(QPointF(content.left(), content.center().y() + 1 - kIcon / 2.0), arrow);
  p.setPen(theme::kAccent);
  p.setFont(font());
  p.drawText(content.adjusted(kIcon + kUnifiedBackButtonGap, 0, 0, 0),
             Qt::AlignLeft | Qt::AlignVCenter, text());
}
