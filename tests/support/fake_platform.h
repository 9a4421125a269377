#pragma once

#include "platform/connectivity.h"
#include "platform/network_interface_info.h"
#include "platform/wifi_service.h"

#include <QObject>
#include <QPair>
#include <QStringList>

// A scripted Wi-Fi at the platform seam. Every scan returns `pass`; with `holdScans` a scan waits
// until release(), and with `holdSsidReads` so does a read of the current SSID; while
// `failingScans` is above 0 a scan counts it down and throws. Joins are recorded and answered with
// `joinResult`.
class FakeWifiService : public QObject, public WifiService {
  Q_OBJECT
 public:
  WifiScanPass pass;
  bool holdScans = false;
  bool holdSsidReads = false;
  int failingScans = 0;
  bool joinResult = true;
  std::optional<QString> current;
  int scanCount = 0;
  QList<QPair<QString, QString>> joins;  // (ssid, passphrase)

  void setSsids(const QStringList& ssids);
  void release() { Q_EMIT released(); }

  QCoro::Task<WifiScanPass> scan() override;
  QCoro::Task<bool> join(QString ssid, QString passphrase) override;
  QCoro::Task<std::optional<QString>> currentSsid() override;

 Q_SIGNALS:
  void released();
  void joined(const QString& ssid);
};

// Connectivity whose state the test sets; set() emits a change.
class FakeConnectivity : public Connectivity {
  Q_OBJECT
 public:
  ConnectivityResult state = ConnectivityResult::wifi;
  int checks = 0;
  ConnectivityResult checkConnectivity() override {
    ++checks;
    return state;
  }
  void set(ConnectivityResult s) {
    state = s;
    Q_EMIT connectivityChanged(s);
  }
};

// The adapters channel answering with `reply` (or throwing when `fail`).
class FakeNetworkInterfaceInfo : public NetworkInterfaceInfo {
 public:
  QVariant reply = QVariantList{};
  bool fail = false;
  int queries = 0;
  QCoro::Task<QVariant> getNetWorkInfo() override;

  // A reply with one adapter per (name, gateway) pair.
  static QVariant replyWith(const QList<QPair<QString, QString>>& adapters);
};
