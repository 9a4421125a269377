#pragma once

#include "platform/connectivity.h"

#include <QNetworkInformation>
#include <QTimer>

// Connectivity from Qt's network information: NetworkManager's backend where it runs, else the
// GLib backend (Linux), else the platform's default backend (Windows: the Network List Manager).
// When no backend loads, or a backend cannot tell the transport medium, the PC's interfaces
// decide (an up interface with an address: Wi-Fi when it is a wireless one, else Ethernet); with
// no backend at all they are polled every 3 s.
class QtConnectivity final : public Connectivity {
  Q_OBJECT
 public:
  explicit QtConnectivity(QObject* parent = nullptr);

  ConnectivityResult checkConnectivity() override;

  // Pure rule: reachability (none when no backend) and medium, and the interfaces' guess for
  // when those do not tell.
  static ConnectivityResult classify(std::optional<QNetworkInformation::Reachability> reachability,
                                     QNetworkInformation::TransportMedium medium,
                                     ConnectivityResult interfaceGuess);
  // The guess from the PC's interfaces.
  static ConnectivityResult guessFromInterfaces();

 private:
  void recheck();

  QTimer _poll;
  ConnectivityResult _last = ConnectivityResult::none;
};
