#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>

// The one command channel to the connected telescope: a WebSocket on port 19998 of the
// telescope's address carrying one text message per frame. Screens and state machines send
// commands through it and learn about the link through its signals (any number of listeners);
// every report that arrives is published on the event bus.
//
// `instance()` is the shared client. Tests may install a replacement (a fake) with
// `setInstance`, and restore the real one with `setInstance(nullptr)`.
class CmdClient : public QObject {
  Q_OBJECT
 public:
  explicit CmdClient(QObject* parent = nullptr) : QObject(parent) {}
  ~CmdClient() override = default;

  virtual bool isConnected() const = 0;
  // One connection attempt to the telescope at `ip` (its own address; the endpoint override is
  // applied when the URL is built). Completes when the attempt is over; callers need not wait.
  virtual QCoro::Task<> connect(QString ip, bool isUserConnect = false) = 0;
  virtual void reconnect(QString ip) = 0;
  // User-initiated close: stops all reconnecting.
  virtual void disconnect() = 0;
  // Sends `message` + "\n" when connected; otherwise drops it.
  virtual void sendStrToServer(const QString& message) = 0;
  virtual void sendDevInfo() = 0;
  virtual void sendDevWifiFreqGet() = 0;

  static CmdClient& instance();
  static void setInstance(CmdClient* replacement);

 Q_SIGNALS:
  // A connection has opened (again after every successful automatic reconnect).
  void connected();
  // An attempt ended without an open channel, or the reconnect attempts are exhausted.
  void connectFailed();
  // The link was declared down: liveness timeout, end or error of the stream, disconnect().
  void disconnected();
  // An automatic reconnect attempt begins.
  void reconnecting();
};
