#pragma once

#include "model/device.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class WifiService;

// Finds telescope access points and joins the PC to a chosen one. Discovery is one-shot: a pass
// runs every 3 s until a pass has reported at least one telescope, then it stops until
// `startDiscover` is called again. Callbacks are called on the UI thread.
class DeviceDiscoverManager {
 public:
  virtual ~DeviceDiscoverManager() = default;

  // Called once per telescope access point seen in a pass.
  std::function<void(const Device&)> onDeviceFound;
  // Called when the join has been handed to the system (the profile is stored).
  std::function<void(const Device&)> onWifiConnected;
  // Called when joining failed.
  std::function<void()> onWifiConnectFailed;

  // Starts discovery (first pass after one period), replacing a running one.
  virtual void startDiscover() = 0;
  virtual void stopDiscover() = 0;
  // Waits 200 ms, then joins `ssid` with `passphrase`.
  virtual void connectFromDiscover(const QString& ssid, const QString& passphrase) = 0;
  // The PC's Wi-Fi can use 5 GHz, as far as passes have seen; never goes back to false.
  virtual bool supports5G() const = 0;
  virtual bool isDiscovering() const = 0;

  // An SSID belongs to a telescope when it begins with "STL_", "KAVRO_" or "vela".
  static bool isValidTelescope(const QString& ssid);
  // SSID bytes as text; none when they are not valid UTF-8 (such a network is skipped).
  static std::optional<QString> convertWifiName(const QByteArray& ssid);

  // The shared instance: created on first use over the platform's Wi-Fi service and kept for
  // the run. Tests may install a replacement (`setInstance(nullptr)` restores the shared one),
  // or drop the shared one so the next use builds it over the services installed then.
  static DeviceDiscoverManager& instance();
  static void setInstance(DeviceDiscoverManager* replacement);
  static void resetInstance();
};

class DeviceDiscoverManagerImpl final : public QObject, public DeviceDiscoverManager {
  Q_OBJECT
 public:
  // Without a Wi-Fi service passes do nothing and joining fails.
  explicit DeviceDiscoverManagerImpl(std::shared_ptr<WifiService> wifi, QObject* parent = nullptr);
  ~DeviceDiscoverManagerImpl() override;

  void startDiscover() override;
  void stopDiscover() override;
  void connectFromDiscover(const QString& ssid, const QString& passphrase) override;
  bool supports5G() const override { return _supports5G; }
  bool isDiscovering() const override { return _discoverTimer != nullptr; }

  // Passes run so far (tests).
  int passCount() const { return _passCount; }

 private:
  QCoro::Task<> _discoverPass(quint64 generation);
  QCoro::Task<> _connectWifi(QString ssid, QString passphrase);

  std::shared_ptr<WifiService> _wifi;
  QPointer<QTimer> _discoverTimer;
  quint64 _generation = 0;  // a pass of a stopped discovery reports nothing
  std::optional<quint64> _runningPass;
  bool _supports5G = false;
  int _passCount = 0;
};
