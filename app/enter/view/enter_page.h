#pragma once

#include "enter/bloc/enter_state.h"

#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QWidget>

class DeviceColumnView;
class EnterBloc;
class EnterPageController;
class QStackedLayout;
class QTimeLine;
class TapIcon;
class WifiRadarView;

// The application's home route: one of three screens chosen by the enter state (the USB screen,
// the screen for a PC already on a telescope's Wi-Fi, the Wi-Fi radar screen), the passphrase
// dialog for a found telescope, and the way to the loading page and the home shell.
class EnterPage : public QWidget {
  Q_OBJECT
 public:
  explicit EnterPage(EnterBloc* bloc, QWidget* parent = nullptr);
  ~EnterPage() override;

  EnterPageController* controller() const { return _controller; }
  // The shown screen (one of the three below).
  QWidget* currentScreen() const;
  WifiRadarView* radarView() const { return _radar; }
  DeviceColumnView* telescopeNetworkView() const { return _telescopeNetwork; }
  DeviceColumnView* usbView() const { return _usb; }
  TapIcon* wifiSymbol() const { return _wifiSymbol; }
  // Top right of the radar and USB screens; opens the upgrade page.
  TapIcon* upgradeSymbol() const { return _upgradeSymbol; }
  // The radar sweep's timeline: started with the first radar screen, repeating, paused while the
  // radar screen is hidden; a new enter state never sends it back to the start.
  QTimeLine* radarController() const { return _radarController; }
  // Where each found telescope is drawn; kept for the life of the page.
  const QHash<QString, QPointF>& devicePositions() const { return _devicePositions; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void onStateChanged();
  QPointF placeOf(const QString& name);
  // The password dialog for `device`; after a refused join (`refused`) it says so first.
  void askPassphrase(const Device& device, bool refused = false);
  void showHome();

  QPointer<EnterBloc> _bloc;
  EnterPageController* _controller;
  QStackedLayout* _screens;
  WifiRadarView* _radar = nullptr;
  DeviceColumnView* _telescopeNetwork = nullptr;
  DeviceColumnView* _usb = nullptr;
  TapIcon* _wifiSymbol = nullptr;
  TapIcon* _upgradeSymbol = nullptr;
  QTimeLine* _radarController = nullptr;
  QHash<QString, QPointF> _devicePositions;
};
