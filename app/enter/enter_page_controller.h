#pragma once

#include "model/device.h"
#include "platform/connectivity.h"
#include "util/signal_attempt.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <optional>

class EnterBloc;

// What the enter page does besides drawing: it checks for a telescope on USB, follows the PC's
// connectivity, runs Wi-Fi discovery and USB polling, and opens the command channel for a
// direct connection. It feeds the enter state machine and tells the page, by signals, when to
// show the home shell. (The page itself only draws states and forwards taps.)
class EnterPageController : public QObject {
  Q_OBJECT
 public:
  explicit EnterPageController(EnterBloc* bloc, QObject* parent = nullptr);
  ~EnterPageController() override;

  // Page initialisation: the USB check, then (with no telescope on USB) following the network.
  void start();

  // The centre symbol: clears the list and restarts discovery.
  void refreshDevices();
  // The USB symbol of the radar screen / the Wi-Fi symbol of the USB screen.
  void switchToUsb();
  void switchToWifi();
  // "Connect" on a marker, confirmed with a passphrase: records the device and hands the join to
  // discovery. The page then shows the loading page, which follows the join.
  void connectWithPassphrase(const Device& device, const QString& passphrase);
  // A tap on the USB screen or the on-telescope-network screen.
  void gotoDevice(const Device& device);

  bool usbFound() const { return _usbFound; }
  bool isUsbPolling() const { return _usbTimer != nullptr; }
  bool isFollowingNetwork() const { return _connectivitySubscription != nullptr; }
  // SSID of the PC's Wi-Fi as last reported (empty text before any report).
  const std::optional<QString>& currentWifiName() const { return _currentWifiName; }

 Q_SIGNALS:
  // The command channel to the chosen device is open: show the home shell.
  void homeRequested();
  void currentWifiNameChanged();

 private:
  QCoro::Task<> findRemoteNDIS();
  QCoro::Task<> usbPoll();
  void usbDiscover();
  void stopUsbDiscover();
  void _registerNetworkNotification();
  void onConnectivity(ConnectivityResult result);
  QCoro::Task<> processConnectivity();
  void _startSearchDevices();
  // The user switched between the Wi-Fi and the USB screens: what the previous one still had
  // under way (a connectivity event reading its SSID, a refresh waiting to restart discovery,
  // the start-up USB check) does nothing when it resumes.
  void changeScreen();

  QPointer<EnterBloc> _bloc;
  bool _usbFound = false;
  QPointer<QTimer> _usbTimer;
  std::optional<QString> _currentWifiName = QString();
  ConnectivitySubscription _connectivitySubscription;
  std::deque<ConnectivityResult> _connectivityEvents;
  bool _processingConnectivity = false;
  quint64 _screen = 0;            // counts the user's switches (changeScreen)
  SignalAttempt _connectAttempt;  // the command client's answer to the current connect
};
