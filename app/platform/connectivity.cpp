/*
 * Names the connection kinds and turns a connectivity source into a subscription that can be
 * cancelled. The subscription is a bare QObject that serves as context for both the signal
 * connection and the single first report, so destroying it ends both.
 */
#include "platform/connectivity.h"

#include <QPointer>
#include <QTimer>

QString connectivityName(ConnectivityResult result) {
  switch (result) {
    case ConnectivityResult::none:
      return QStringLiteral("ConnectivityResult.none");
    case ConnectivityResult::wifi:
      return QStringLiteral("ConnectivityResult.wifi");
    case ConnectivityResult::ethernet:
      return QStringLiteral("ConnectivityResult.ethernet");
    case ConnectivityResult::mobile:
      return QStringLiteral("ConnectivityResult.mobile");
    case ConnectivityResult::bluetooth:
      return QStringLiteral("ConnectivityResult.bluetooth");
    case ConnectivityResult::vpn:
      return QStringLiteral("ConnectivityResult.vpn");
    case ConnectivityResult::other:
      return QStringLiteral("ConnectivityResult.other");
  }
  // Reached only by a value outside the enumerators; with no default label, compilers can warn
  // when a new one is not handled.
  return {};
}

ConnectivitySubscription subscribeConnectivity(Connectivity& source,
                                               std::function<void(ConnectivityResult)> onChange) {
  auto subscription = std::make_unique<QObject>();
  QObject* context = subscription.get();
  QObject::connect(&source, &Connectivity::connectivityChanged, context, onChange);
  // The source may be destroyed before the event loop runs the first report, which is then
  // skipped.
  QPointer<Connectivity> guard(&source);
  QTimer::singleShot(0, context, [guard, onChange] {
    if (guard) onChange(guard->checkConnectivity());
  });
  return subscription;
}
