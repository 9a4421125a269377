#pragma once

#include "platform/connectivity.h"

#include <QNetworkInformation>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>

// One look at the PC's network: the kind of connection, and the up interfaces with their IPv4
// addresses (which change when the PC moves to another network of the same kind).
struct NetworkLook {
  ConnectivityResult kind = ConnectivityResult::none;
  QStringList interfaces;
  bool operator==(const NetworkLook&) const = default;
};

// Connectivity from Qt's network information: NetworkManager's backend where it runs, else the
// GLib backend (Linux), else the platform's default backend (Windows: the Network List Manager).
// When no backend loads, or a backend cannot tell the transport medium, the PC's interfaces
// decide (an up interface with an address: Wi-Fi when it is a wireless one, else Ethernet); with
// no backend at all they are polled every 3 s.
//
// Every change the backend notifies is reported, also when the kind stays the same: moving from
// one Wi-Fi network to another without going offline is such a change, and the listener reads
// the network's name again on every report. Polling reports a look that differs from the last
// one (the kind or the interfaces' addresses).
class QtConnectivity final : public Connectivity {
  Q_OBJECT
 public:
  using Look = std::function<NetworkLook()>;

  explicit QtConnectivity(QObject* parent = nullptr);
  // Without a backend: `look` is polled every `period` (tests script it).
  QtConnectivity(Look look, std::chrono::milliseconds period, QObject* parent = nullptr);

  ConnectivityResult checkConnectivity() override;

  // Pure rule: reachability (none when no backend) and medium, and the interfaces' guess for
  // when those do not tell.
  static ConnectivityResult classify(std::optional<QNetworkInformation::Reachability> reachability,
                                     QNetworkInformation::TransportMedium medium,
                                     ConnectivityResult interfaceGuess);
  // The guess from the PC's interfaces.
  static ConnectivityResult guessFromInterfaces();
  // The PC's interfaces as they are now, classified without a backend.
  static NetworkLook lookAtInterfaces();

 private:
  void backendChanged();
  void poll();

  Look _look;
  QTimer _poll;
  NetworkLook _last;
};
