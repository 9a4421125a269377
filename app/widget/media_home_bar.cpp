/*
 * Lays out the bar's back button, logo and refresh symbol in one row and passes the clicks on as
 * signals. The back button and the logo share the left place, and setBackVisible() swaps them.
 */
#include "widget/media_home_bar.h"

#include "widget/icons.h"
#include "widget/tap_icon.h"
#include "widget/unified_back_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

MediaHomeBar::MediaHomeBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MediaHomeBar"));
  setFixedHeight(50);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(15, 0, 15, 0);
  _back = new UnifiedBackButton(
      QStringLiteral("Back"), [this] { Q_EMIT backTapped(); }, this);
  _back->setObjectName(QStringLiteral("BackButton"));
  _back->setAccessibleName(QStringLiteral("Back"));
  // Matches setBackVisible(false): the logo is shown until a caller asks for the button.
  _back->hide();
  row->addWidget(_back, 0, Qt::AlignVCenter);
  _logo = new QLabel(this);
  _logo->setObjectName(QStringLiteral("ProductLogo"));
  _logo->setAccessibleName(QStringLiteral("Telvane"));
  const QPixmap logo = icons::pixmap(QStringLiteral("telvane_logo"), QSize(200, 20));
  _logo->setPixmap(logo);
  row->addWidget(_logo, 0, Qt::AlignVCenter);
  // The stretch takes all spare width and so pushes the refresh symbol to the right edge.
  row->addStretch(1);
  _refresh = new TapIcon(QStringLiteral("icon_refresh"), QSize(22, 22), QSize(30, 30), this);
  _refresh->setObjectName(QStringLiteral("RefreshButton"));
  _refresh->setAccessibleName(QStringLiteral("Refresh"));
  _refresh->setToolTip(QStringLiteral("Refresh"));
  connect(_refresh, &QAbstractButton::clicked, this, [this] { Q_EMIT refreshTapped(); });
  row->addWidget(_refresh, 0, Qt::AlignVCenter);
}

void MediaHomeBar::setBackVisible(bool visible) {
  _back->setVisible(visible);
  _logo->setVisible(!visible);
}

bool MediaHomeBar::isBackVisible() const {
  // isHidden() tells what was asked for, so the answer is right even while the bar itself is not
  // on screen; isVisible() would then be false.
  return !_back->isHidden();
}

void MediaHomeBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // An alpha of 110 out of 255 darkens what lies behind by about 43 %.
  p.fillRect(rect(), QColor(0, 0, 0, 110));
}
