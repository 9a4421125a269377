#pragma once

#include "platform/connectivity.h"
#include "util/signal_attempt.h"

#include <qcoro/qcorotask.h>
#include <QObject>

// What the loading page does while a Wi-Fi join runs: it waits for discovery to hand the join to
// the system, then opens the command channel to the telescope. It tells the page, by signals,
// to show the home shell, to go back, or that the join failed.
class EnterLoadingController : public QObject {
  Q_OBJECT
 public:
  explicit EnterLoadingController(QObject* parent = nullptr);
  ~EnterLoadingController() override;

  void start();

 Q_SIGNALS:
  void homeRequested();
  // The command channel could not be opened: back to the enter page, no message.
  void closeRequested();
  // Joining failed: the page shows the error and goes back.
  void joinFailed();

 private:
  QCoro::Task<> logConnectivity(ConnectivityResult result);

  ConnectivitySubscription _connectivitySubscription;
  SignalAttempt _connectAttempt;  // the command client's answer to the current connect
};
