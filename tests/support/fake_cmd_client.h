#pragma once

#include "network/cmd_client.h"

#include <QList>
#include <QPair>
#include <QStringList>

// A command client that records what it is asked and never opens a connection. Install it with
// CmdClient::setInstance(&fake) before any screen is built; the test emits the link signals.
class FakeCmdClient : public CmdClient {
 public:
  QList<QPair<QString, bool>> connects;  // (ip, isUserConnect)
  QStringList sent;
  int wifiFreqRequests = 0;
  int devInfoRequests = 0;
  int disconnects = 0;
  bool linkUp = false;

  bool isConnected() const override { return linkUp; }
  QCoro::Task<> connect(QString ip, bool isUserConnect = false) override;
  void reconnect(QString) override {}
  void disconnect() override {
    ++disconnects;
    linkUp = false;
  }
  void sendStrToServer(const QString& message) override { sent << message; }
  void sendDevInfo() override { ++devInfoRequests; }
  void sendDevWifiFreqGet() override { ++wifiFreqRequests; }

  // The link opens / the attempt fails, as the real client reports it.
  void open() {
    linkUp = true;
    Q_EMIT connected();
  }
  void fail() { Q_EMIT connectFailed(); }
  // The link goes down / an automatic attempt begins, as the real client reports it.
  void drop() {
    linkUp = false;
    Q_EMIT disconnected();
  }
  void retry() { Q_EMIT reconnecting(); }
};
