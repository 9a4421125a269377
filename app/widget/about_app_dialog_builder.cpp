/*
 * Puts together the about dialog and draws the icon-only button that closes it. The builder keeps
 * an optional version until it constructs the dialog, whose constructor then lays out the whole
 * box in one pass. The button paints itself from its down and focus states, and a click on it pops
 * the dialog from the dialog layer.
 */
#include "widget/about_app_dialog_builder.h"

#include "l10n/l10n.h"

#include "widget/dialog_layer.h"
#include "widget/icons.h"
#include "widget/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

IconButton::IconButton(const QString& iconName, QSize iconSize, QWidget* parent)
    : QAbstractButton(parent), _iconName(iconName), _iconSize(iconSize) {
  // The hint adds 4 px around the icon on each side, so an 18 x 18 icon gives a fixed 26 x 26
  // button.
  setFixedSize(sizeHint());
  setCursor(Qt::PointingHandCursor);
  // Reachable with Tab, but a mouse click doesn't leave the focus tint behind.
  setFocusPolicy(Qt::TabFocus);
}

QSize IconButton::sizeHint() const {
  return _iconSize + QSize(8, 8);
}

void IconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The tint is the only sign of keyboard focus, as no style draws this button. Pressed wins over
  // focused and is stronger.
  if (isDown() || hasFocus()) {
    p.setPen(Qt::NoPen);
    p.setBrush(isDown() ? QColor(0x80, 0x80, 0x80, 110) : QColor(0x80, 0x80, 0x80, 50));
    p.drawRoundedRect(QRectF(rect()), 4, 4);
  }
  const QPixmap pm = icons::pixmap(_iconName, _iconSize, theme::kDialogText, devicePixelRatioF());
  // Centring needs logical pixels, whereas the pixmap's own size counts device pixels on a scaled
  // screen.
  const QSizeF drawn = pm.deviceIndependentSize();
  p.drawPixmap(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), pm);
}

QString AboutAppDialog::legalNotice() {
  return QStringLiteral("© 2026 Telvane developers. All rights reserved.");
}

AboutAppDialog::AboutAppDialog(const std::optional<QString>& version)
    : DialogBox(theme::kDialogBox) {
  setObjectName(QStringLiteral("AboutAppDialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 12, 12, 28);
  column->setSpacing(10);

  auto* top = new QHBoxLayout;
  top->addStretch(1);
  _close = new IconButton(QStringLiteral("close"), QSize(18, 18), this);
  _close->setObjectName(QStringLiteral("closeButton"));
  _close->setAccessibleName(QStringLiteral("Close"));
  _close->setToolTip(QStringLiteral("Close"));
  connect(_close, &QAbstractButton::clicked, this, [this] { DialogLayer::pop(this); });
  top->addWidget(_close);
  column->addLayout(top);

  // The box's right margin is narrow for the close button; the rest is centred in equal margins.
  auto* body = new QVBoxLayout;
  // The 12 here plus the column's right margin of 12 match the 24 on the left.
  body->setContentsMargins(0, 0, 12, 0);
  body->setSpacing(10);
  auto* logo = new QLabel(this);
  logo->setObjectName(QStringLiteral("logo"));
  logo->setAccessibleName(QStringLiteral("Telvane"));
  // The logo is drawn in the accent colour for the dark screens; on this light box it takes the
  // text colour.
  logo->setPixmap(
      icons::pixmap(QStringLiteral("telvane_logo"), QSize(400, 20), theme::kDialogText));
  logo->setAlignment(Qt::AlignCenter);
  body->addWidget(logo);

  _title = makeLabel(QStringLiteral("title"), AppLocalizations::of().aboutTitle(), 18, 700);
  _title->setAlignment(Qt::AlignCenter);
  body->addWidget(_title);
  // Without a version the label still appears, reading "v " alone.
  _version =
      makeLabel(QStringLiteral("version"), QStringLiteral("v ") + version.value_or(QString()), 14);
  _version->setAlignment(Qt::AlignCenter);
  body->addWidget(_version);
  body->addSpacing(6);
  QLabel* notice = makeLabel(QStringLiteral("legalNotice"), legalNotice(), 12);
  notice->setAlignment(Qt::AlignCenter);
  QPalette pal = notice->palette();
  pal.setColor(QPalette::WindowText, QColor(0x55, 0x55, 0x55));
  notice->setPalette(pal);
  body->addWidget(notice);
  column->addLayout(body);
}

AboutAppDialogBuilder& AboutAppDialogBuilder::version(std::optional<QString> version) {
  _version = std::move(version);
  return *this;
}

// No parent is passed, so the caller has to take charge of the new dialog.
AboutAppDialog* AboutAppDialogBuilder::build() const {
  return new AboutAppDialog(_version);
}
