/*
 * Shows the state of the telescope link as a coloured badge, a two-line hint and a painted
 * illustration. Each state change runs onState, which copies the link status into _shown, updates
 * the child widgets from it and requests a repaint. paintEvent then draws from _shown alone and
 * never asks the bloc, so badge, hint and picture agree. The title, badge and hint are laid-out
 * children, while the divider and illustration are painted at computed positions beneath them, so
 * layout and painting must use the same measures.
 */
#include "telescope_home/view/telescope_status_page.h"

#include "telescope_home/bloc/telescope_home_bloc.h"
#include "telescope_home/telescope_home_controller.h"
#include "widget/accent_label.h"
#include "widget/icons.h"
#include "widget/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kMargin = 30;
constexpr int kTitleHeight = 60;

QColor badgeColor(DeviceConnectStatus status) {
  switch (status) {
    case DeviceConnectStatus::connected:
      return QColor(0x2e, 0x9d, 0x4f);  // green
    case DeviceConnectStatus::connecting:
      return QColor(0x8a, 0x7a, 0x66);  // grey-brown
    case DeviceConnectStatus::disconnect:
      return QColor(0xc6, 0x36, 0x36);  // red
  }
  // Reached only for a value outside the enumerators. Without a default label, compilers can warn
  // when a new status is not handled here.
  return {};
}

}  // namespace

QString TelescopeStatusPage::badgeTextFor(DeviceConnectStatus status) {
  switch (status) {
    case DeviceConnectStatus::connected:
      return QStringLiteral("CONNECTED");
    case DeviceConnectStatus::connecting:
      return QStringLiteral("CONNECTING");
    case DeviceConnectStatus::disconnect:
      return QStringLiteral("DISCONNECTED");
  }
  return {};
}

TelescopeStatusPage::TelescopeStatusPage(TelescopeHomeController* controller, QWidget* parent)
    : QWidget(parent), _controller(controller) {
  setObjectName(QStringLiteral("TelescopeStatusPage"));
  setAccessibleName(QStringLiteral("Status"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kMargin, 10, kMargin, kMargin);
  layout->setSpacing(0);

  auto* titleRow = new QHBoxLayout;
  auto* title = accentLabel(QStringLiteral("Status"), 30, true, this);
  title->setFixedHeight(kTitleHeight);
  titleRow->addWidget(title);
  titleRow->addStretch(1);
  _badge = new QLabel(this);
  _badge->setObjectName(QStringLiteral("StatusBadge"));
  _badge->setFixedSize(120, 30);
  _badge->setAlignment(Qt::AlignCenter);
  QFont bf = _badge->font();
  bf.setPixelSize(13);
  bf.setBold(true);
  _badge->setFont(bf);
  titleRow->addWidget(_badge, 0, Qt::AlignVCenter);
  layout->addLayout(titleRow);
  // The two equal stretches around the hint centre it vertically in the space left below this gap.
  layout->addSpacing(12);  // the divider is painted here
  layout->addStretch(1);

  _notFound = new QWidget(this);
  _notFound->setObjectName(QStringLiteral("NotFoundText"));
  auto* notFoundLayout = new QVBoxLayout(_notFound);
  notFoundLayout->setSpacing(8);
  auto* line1 = accentLabel(QStringLiteral("No Telvane Smart Telescope found"), 20, false, this);
  auto* line2 =
      accentLabel(QStringLiteral("Please Connect to WiFi \"STL_xxxxx\""), 25, false, this);
  line1->setAlignment(Qt::AlignCenter);
  line2->setAlignment(Qt::AlignCenter);
  notFoundLayout->addWidget(line1);
  notFoundLayout->addWidget(line2);
  layout->addWidget(_notFound);
  layout->addStretch(1);

  // The signal reports only later changes, so onState is also called once by hand to show the
  // current status. The controller is used here at once and must not be null.
  connect(_controller->bloc(), &BlocBase::stateChanged, this, &TelescopeStatusPage::onState);
  onState();
}

QString TelescopeStatusPage::badgeText() const {
  return _badge->text();
}

// Connecting counts as dimmed too. The opacity in paintEvent repeats this test, so change both
// together.
bool TelescopeStatusPage::illustrationDimmed() const {
  return _shown != DeviceConnectStatus::connected;
}

QString TelescopeStatusPage::illustration() const {
  // The "no results" drawing (the telescope with a crossed-out magnifier) says that no telescope
  // is there: while the link is up the telescope is drawn alone.
  return _shown == DeviceConnectStatus::connected ? QStringLiteral("telescope_connected")
                                                  : QStringLiteral("search_no_results_telvane");
}

void TelescopeStatusPage::onState() {
  _shown = _controller->bloc()->state().deviceConnectStatus;
  const QString text = badgeTextFor(_shown);
  _badge->setText(text);
  _badge->setAccessibleName(QStringLiteral("Link status: ") + text);
  // The radius is half the badge's fixed height of 30, which gives fully round ends. name() yields
  // the "#rrggbb" form, such as "#2e9d4f" when connected.
  _badge->setStyleSheet(
      QStringLiteral("QLabel { color: white; background: %1; border-radius: 15px; }")
          .arg(badgeColor(_shown).name()));
  _notFound->setVisible(_shown != DeviceConnectStatus::connected);
  // The painted illustration, in words.
  setAccessibleDescription(_shown == DeviceConnectStatus::connected
                               ? QStringLiteral("Telescope connected")
                               : QStringLiteral("No Telvane Smart Telescope found"));
  // The illustration is no child widget, so changing the labels would not redraw it.
  update();
}

void TelescopeStatusPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal dpr = devicePixelRatioF();
  // Top margin 10, title 60 and half of the 12 pixel gap put the line at y = 76.
  const int dividerY = 10 + kTitleHeight + 6;
  p.drawPixmap(QRect(kMargin, dividerY, width() - 2 * kMargin, 1),
               icons::pixmap(QStringLiteral("divider"), QSize(width() - 2 * kMargin, 1), {}, dpr));
  // The illustration fills the space under the divider; while the link is not up it is the
  // dimmed "not found" drawing.
  const QRect area(kMargin, dividerY + 20, width() - 2 * kMargin,
                   height() - dividerY - 20 - kMargin);
  // The largest square that fits: a 600 by 500 page leaves an area of 540 by 374, so the side is
  // 374. At a height of 126 or less nothing remains and only the divider is drawn.
  const int side = std::min(area.width(), area.height());
  if (side <= 0) return;
  const QPixmap art = icons::pixmap(illustration(), QSize(side, side), {}, dpr);
  // Centring needs logical units, as the pixmap may hold more pixels than it covers on a
  // high-density screen.
  const QSizeF logical = art.deviceIndependentSize();
  // Set after the divider is drawn, so that only the illustration fades.
  p.setOpacity(_shown == DeviceConnectStatus::connected ? 1.0 : 0.38);
  p.drawPixmap(
      QPointF(area.center().x() - logical.width() / 2, area.center().y() - logical.height() / 2),
      art);
}
