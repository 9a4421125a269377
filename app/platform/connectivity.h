#pragma once

#include <QObject>

#include <functional>
#include <memory>

// The kind of the PC's current network connection, as the platform reports it.
enum class ConnectivityResult { none, wifi, ethernet, mobile, bluetooth, vpn, other };

QString connectivityName(ConnectivityResult result);

// The PC's network connectivity: a one-off check and change notifications.
class Connectivity : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  virtual ConnectivityResult checkConnectivity() = 0;

 Q_SIGNALS:
  void connectivityChanged(ConnectivityResult result);
};

// A live subscription; destroying it cancels it.
using ConnectivitySubscription = std::unique_ptr<QObject>;

// Subscribes `onChange` to `source`. Like the platform's own listeners, the source reports the
// current state once right after subscribing (from the event loop, never inline), then every
// change.
ConnectivitySubscription subscribeConnectivity(Connectivity& source,
                                               std::function<void(ConnectivityResult)> onChange);
