/*
 * Shows the screen that fits the enter state, building each one when it is first needed and
 * keeping it in the stacked layout afterwards. Bloc state changes and Wi-Fi name changes both end
 * in onStateChanged, which reads the whole state afresh. Taps go the other way, to the controller.
 * A connect tap on a marker instead goes through askPassphrase to the loading page, and a refused
 * join leads from there back to askPassphrase.
 */
#include "enter/view/enter_page.h"

#include "enter/bloc/enter_bloc.h"
#include "enter/enter_page_controller.h"
#include "enter/model/marker_position.h"
#include "enter/view/device_column_view.h"
#include "enter/view/enter_loading_page.h"
#include "enter/view/wifi_radar_view.h"
#include "l10n/l10n.h"
#include "network/endpoints.h"
#include "shell/app_routes.h"
#include "shell/navigator.h"
#include "util/timings.h"
#include "widget/common_dialogs.h"
#include "widget/dialog_layer.h"
#include "widget/tap_icon.h"

#include <QRandomGenerator>
#include <QStackedLayout>
#include <QTimeLine>

namespace {
constexpr int kEdge = 15;
// The sweep's frame interval: about 20 frames a second is smooth enough for a slow turn.
constexpr int kSweepFrameMs = 50;
}  // namespace

EnterPage::EnterPage(EnterBloc* bloc, QWidget* parent)
    : QWidget(parent), _bloc(bloc), _controller(new EnterPageController(bloc, this)) {
  setObjectName(QStringLiteral("EnterPage"));
  _screens = new QStackedLayout(this);
  _screens->setContentsMargins(0, 0, 0, 0);
  // The upgrade symbol floats above the screens, 45 × 45, 15 px from the top right.
  _upgradeSymbol = new TapIcon(QStringLiteral("icon_upgrade"), QSize(45, 45), this);
  _upgradeSymbol->setAccessibleName(QStringLiteral("Upgrade"));
  _upgradeSymbol->setToolTip(QStringLiteral("Upgrade"));
  connect(_upgradeSymbol, &QAbstractButton::clicked, this, [this] {
    if (Navigator* nav = Navigator::of(this)) nav->push(routes::upgrade);
  });
  connect(_bloc, &BlocBase::stateChanged, this, &EnterPage::onStateChanged);
  connect(_controller, &EnterPageController::homeRequested, this, &EnterPage::showHome);
  connect(_controller, &EnterPageController::currentWifiNameChanged, this,
          &EnterPage::onStateChanged);
  // Shows the screen for the present state before the controller runs; the connections above must
  // exist by then to catch what start() sets off.
  onStateChanged();
  _controller->start();
}

EnterPage::~EnterPage() = default;

QWidget* EnterPage::currentScreen() const {
  return _screens->currentWidget();
}

// Runs again on each change, so it may only create a screen whose pointer is still null. USB is
// tested first and wins when isDeviceConnected is set as well.
void EnterPage::onStateChanged() {
  if (!_bloc) return;
  const EnterState& state = _bloc->state();
  const bool connecting = state.deviceConnectStatus == enter::DeviceConnectStatus::connecting;

  if (state.isUSB) {
    if (!_usb) {
      _usb = new DeviceColumnView(QStringLiteral("UsbView"),
                                  [this] { _controller->gotoDevice(Device::usb()); });
      _usb->setTitle(QStringLiteral("connected by usb cable"));
      // The Wi-Fi symbol, 35 × 45 in a 100 × 100 tap area, 15 px from the bottom right (where
      // the radar screen has its USB symbol).
      _wifiSymbol =
          new TapIcon(QStringLiteral("icon_wifi_discover"), QSize(35, 45), QSize(100, 100), _usb);
      _wifiSymbol->setIconAlignment(Qt::AlignRight | Qt::AlignBottom);
      _wifiSymbol->setAccessibleName(QStringLiteral("Connect by Wi-Fi"));
      connect(_wifiSymbol, &QAbstractButton::clicked, this,
              [this] { _controller->switchToWifi(); });
      _usb->setCornerWidget(_wifiSymbol, kEdge);
      // The screen was made without a parent; adding it to the layout makes it a child of this
      // page, which then owns it.
      _screens->addWidget(_usb);
    }
    _usb->setBusy(connecting);
    _screens->setCurrentWidget(_usb);
  } else if (state.isDeviceConnected) {
    if (!_telescopeNetwork) {
      _telescopeNetwork = new DeviceColumnView(QStringLiteral("TelescopeNetworkView"), [this] {
        // Reads the name at the moment of the tap, not when the screen is built, so the device
        // carries the latest network name, or an empty one if there is none.
        _controller->gotoDevice(Device::wifi(_controller->currentWifiName().value_or(QString())));
      });
      _screens->addWidget(_telescopeNetwork);
    }
    // Set on each pass because a change of Wi-Fi name also arrives here while the screen is
    // already showing.
    _telescopeNetwork->setTitle(_controller->currentWifiName().value_or(QString()));
    _telescopeNetwork->setBusy(connecting);
    _screens->setCurrentWidget(_telescopeNetwork);
  } else {
    if (!_radar) {
      _radarController =
          new QTimeLine(static_cast<int>(Timings::current().radarSweepPeriod.count()), this);
      _radarController->setEasingCurve(QEasingCurve::Linear);
      _radarController->setUpdateInterval(kSweepFrameMs);
      _radar = new WifiRadarView(
          _radarController, {.refresh = [this] { _controller->refreshDevices(); },
                             .switchToUsb = [this] { _controller->switchToUsb(); },
                             .connect = [this](const Device& d) { askPassphrase(d); },
                             .placeOf = [this](const QString& name) { return placeOf(name); }});
      _screens->addWidget(_radar);
      // For QTimeLine a loop count of 0 means endless, where QVariantAnimation uses -1.
      _radarController->setLoopCount(0);  // repeating, right after the first build
    }
    _screens->setCurrentWidget(_radar);
    // Starts the sweep the first time; later states leave it where it is.
    _radar->setState(state);
  }
  // On the radar and USB screens, not on the screen of a PC already on a telescope's Wi-Fi.
  _upgradeSymbol->setVisible(_screens->currentWidget() != _telescopeNetwork);
  // The symbol is a sibling of the screens, and a screen added later would otherwise lie on top of
  // it and take its clicks.
  _upgradeSymbol->raise();
}

void EnterPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _upgradeSymbol->move(width() - kEdge - _upgradeSymbol->width(), kEdge);
  _upgradeSymbol->raise();
}

// The first draw for a name is stored, so a marker does not jump when the state changes. Places
// are keyed by name alone: two telescopes with the same name share one. The draw uses the size of
// the top-level window at that time and is not repeated after a resize.
QPointF EnterPage::placeOf(const QString& name) {
  auto it = _devicePositions.find(name);
  if (it != _devicePositions.end()) return *it;
  const QWidget* w = window();
  const QPointF at = marker_position::place(
      QSizeF(w->size()), [] { return QRandomGenerator::global()->generateDouble(); });
  _devicePositions.insert(name, at);
  return at;
}

void EnterPage::askPassphrase(const Device& device, bool refused) {
  // A first request is dropped when the device list is empty. After a refusal that test is
  // skipped, so the dialog returns even if the list has been emptied during the join.
  if (!_bloc || (!refused && _bloc->state().devices.isEmpty())) return;
  // The dialog's callback may run after this page is gone; the guarded pointer then reads null.
  // The device is captured by value for the same reason.
  QPointer<EnterPage> self(this);
  const std::optional<QString> content =
      refused ? std::optional<QString>(AppLocalizations::of().passphraseRefused(device.name))
              : std::nullopt;
  CommonDialogs::showInputDialog(
      this, QStringLiteral("Enter Password"), content, AppLocalizations::of().connect(),
      [self, device](QWidget* dialog, const QString& passphrase) {
        // Popped before the check on the page, so the dialog closes even when the page no longer
        // exists.
        DialogLayer::pop(dialog);
        if (!self) return;
        // The join is handed over before the loading page is pushed, since that page starts
        // following it from its constructor.
        self->_controller->connectWithPassphrase(device, passphrase);
        Navigator* nav = Navigator::of(self);
        auto* loading =
            nav ? qobject_cast<EnterLoadingPage*>(nav->push(routes::enterLoading)) : nullptr;
        // A refused join asks again, saying so, instead of leaving the user at the radar.
        if (loading)
          connect(loading, &EnterLoadingPage::joinRefused, self, [self, device] {
            if (self) self->askPassphrase(device, true);
          });
      },
      [](QWidget* dialog) { DialogLayer::pop(dialog); }, true);
}

// Reached when the controller itself opened the channel, as after a tap on the USB screen. After a
// passphrase join the loading page pushes home instead.
void EnterPage::showHome() {
  if (Navigator* nav = Navigator::of(this)) nav->push(routes::home);
}
