#pragma once

#include "model/cmd_telescope.h"
#include "network/cmd_client.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QTimer;
class QWebSocket;

// The command client over a QWebSocket. Every duration comes from Timings::current(), read when
// it is needed, so tests can shrink them.
//
// Link rules: a successful open resets the attempt count and starts the start-up exchange
// ("start_status", then the device-info request) after the start-up delay, followed by the
// liveness tick; every status report is answered with "keep_alive" and resets the silent-tick
// count; the tick that reaches the limit closes the channel. When a channel's stream ends or
// fails, the link is down and a reconnect is scheduled; before the first success only a limited
// number of automatic attempts are made, after it there is no limit. A user disconnect stops all
// of this until the next user connect.
class CmdClientImpl : public CmdClient {
  Q_OBJECT
 public:
  explicit CmdClientImpl(QObject* parent = nullptr);
  ~CmdClientImpl() override;

  bool isConnected() const override { return _isConnected; }
  QCoro::Task<> connect(QString ip, bool isUserConnect = false) override;
  void reconnect(QString ip) override;
  void disconnect() override;
  void sendStrToServer(const QString& message) override;
  void sendDevInfo() override;
  void sendDevWifiFreqGet() override;

  // The link's bookkeeping, read-only (diagnostics and tests).
  int reconnectAttempts() const { return _reconnectAttempts; }
  int missedHeartbeats() const { return _missedHeartbeats; }
  bool hasConnected() const { return _hasConnected; }
  bool userDisconnected() const { return _userDisconnected; }
  bool isReconnectPending() const { return _reconnectTimer != nullptr; }

  // Handles one incoming frame exactly as if it had arrived on the open channel.
  void handleFrame(const QString& text);

  // The process's client, created on first use (as a child of the application object, so it is
  // gone before the application is).
  static CmdClientImpl& shared();
  // Deletes the shared client; the next shared() creates a fresh one (tests).
  static void resetShared();

 Q_SIGNALS:
  // Every report that was read, after its event was fired (the command line's monitor).
  void reportReceived(const CmdTele& report);
  // A frame that could not be read as a report was dropped (the reason).
  void frameDropped(const QString& error);
  // The incoming stream of a channel ended or failed, after the link-down handling.
  void streamEnded();

 private:
  struct Completion;
  void openChannel(const QString& ip, std::shared_ptr<Completion> completion);
  void onOpened(QWebSocket* socket, const QString& ip, quint64 epoch);
  void onOpenFailed(const QString& ip, quint64 epoch, const QString& error);
  void subscribeStream(QWebSocket* socket, const QString& ip);
  void onStreamEnd(QWebSocket* socket, QString ip, bool isError);
  void startupExchange();
  void onLivenessTick();
  void onReconnectTimer(const QString& ip);
  void stopHeartbeat();
  void closeSendingSide(QWebSocket* socket);
  void _sendHeartBeat();
  void _handleDevInfo(const CmdTele& envelope);

  bool _isConnected = false;
  QPointer<QWebSocket> _channel;
  int _reconnectAttempts = 0;
  bool _userDisconnected = false;
  bool _hasConnected = false;
  QTimer* _reconnectTimer = nullptr;
  QTimer* _heartbeatTimer = nullptr;
  int _missedHeartbeats = 0;
  // Bumped by disconnect(): an attempt begun before it neither opens the link nor retries.
  quint64 _epoch = 0;
};
