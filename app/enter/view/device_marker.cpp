/*
 * Builds one found telescope's marker as a self-sized column and wires its button so that a press
 * hands the marker's own Device to the callback given at construction.
 */
#include "enter/view/device_marker.h"

#include "enter/view/connect_button.h"
#include "l10n/l10n.h"
#include "widget/accessible_role.h"
#include "widget/icons.h"
#include "widget/theme.h"

#include <QLabel>
#include <QVBoxLayout>

DeviceMarker::DeviceMarker(const Device& device, std::function<void(const Device&)> onConnect,
                           QWidget* parent)
    : QWidget(parent), _device(device) {
  setObjectName(QStringLiteral("DeviceMarker"));
  // One found telescope: a group named after it, holding its "Connect" button.
  accessibility::setRole(this, QAccessible::Grouping);
  setAccessibleName(device.name);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  _button = new ConnectButton(
      AppLocalizations::of().connect(),
      [this, cb = std::move(onConnect)] {
        // An empty callback makes the button do nothing. The argument is the member copy, so it
        // stays valid after the caller's Device is gone, but only as long as this marker lives.
        if (cb) cb(_device);
      },
      this);
  // Several markers can be on screen at once, so the telescope's name is added to tell their
  // buttons apart.
  _button->setAccessibleName(AppLocalizations::of().connect() + QLatin1Char(' ') + device.name);
  layout->addWidget(_button, 0, Qt::AlignHCenter);
  layout->addSpacing(5);

  auto* image = new QLabel(this);
  image->setObjectName(QStringLiteral("MarkerTelescope"));
  image->setAccessibleName(AppLocalizations::of().telescope());
  image->setPixmap(
      icons::pixmap(QStringLiteral("ic_telescope"), QSize(38, 67), {}, devicePixelRatioF()));
  image->setFixedSize(38, 67);
  layout->addWidget(image, 0, Qt::AlignHCenter);

  _name = new QLabel(this);
  _name->setObjectName(QStringLiteral("MarkerName"));
  _name->setTextFormat(Qt::PlainText);  // a name from the air is never markup
  _name->setText(device.name);
  QFont f = _name->font();
  f.setPixelSize(16);
  _name->setFont(f);
  QPalette pal = _name->palette();
  pal.setColor(QPalette::WindowText, theme::kAccent);
  _name->setPalette(pal);
  layout->addWidget(_name, 0, Qt::AlignHCenter);
  // WifiRadarView places markers with move() and no layout, so the marker has to take its size
  // from its contents here.
  adjustSize();
}

QString DeviceMarker::shownName() const {
  return _name->text();
}
