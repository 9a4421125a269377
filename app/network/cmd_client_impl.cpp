#include "network/cmd_client_impl.h"

#include "network/cmd_dispatch.h"
#include "network/dev_info_cache.h"
#include "network/endpoints.h"
#include "util/detached_task.h"
#include "util/event_bus.h"
#include "util/log.h"
#include "util/preferences.h"
#include "util/timings.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <chrono>
#include <coroutine>

// Lets connect() complete when its attempt is over, whichever way it ends.
struct CmdClientImpl::Completion {
  bool done = false;
  std::coroutine_handle<> waiter;

  void complete() {
    done = true;
    if (auto w = std::exchange(waiter, {})) w.resume();
  }

  // Holds a plain pointer: g++ 12 may destroy a co_await operand's temporaries twice, so the
  // awaiter must be trivially destructible (the coroutine keeps the Completion alive).
  struct Awaiter {
    Completion* c;
    bool await_ready() const noexcept { return c->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { c->waiter = h; }
    void await_resume() const noexcept {}
  };
};

namespace {

// Timers may be dropped from their own timeout handler, so never deleted at once.
void dropTimer(QTimer*& timer) {
  if (!timer) return;
  timer->stop();
  timer->deleteLater();
  timer = nullptr;
}

QPointer<CmdClientImpl>& sharedClient() {
  static QPointer<CmdClientImpl> client;
  return client;
}

}  // namespace

CmdClientImpl::CmdClientImpl(QObject* parent) : CmdClient(parent) {}

CmdClientImpl::~CmdClientImpl() {
  // The sockets are children; make sure none of their last signals reaches a half-destroyed
  // client.
  for (QWebSocket* s : findChildren<QWebSocket*>()) {
    QObject::disconnect(s, nullptr, this, nullptr);
    s->abort();
  }
}

CmdClientImpl& CmdClientImpl::shared() {
  auto& client = sharedClient();
  if (!client) client = new CmdClientImpl(QCoreApplication::instance());
  return *client;
}

void CmdClientImpl::resetShared() {
  delete sharedClient().data();
}

QCoro::Task<> CmdClientImpl::connect(QString ip, bool isUserConnect) {
  if (isUserConnect) _userDisconnected = false;
  qCInfo(lcCmd).noquote() << QStringLiteral("开始连接设备");
  auto completion = std::make_shared<Completion>();
  openChannel(ip, completion);
  co_await Completion::Awaiter{completion.get()};
}

void CmdClientImpl::openChannel(const QString& ip, std::shared_ptr<Completion> completion) {
  auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
  auto* limit = new QTimer(socket);
  limit->setSingleShot(true);
  const quint64 epoch = _epoch;
  auto over = std::make_shared<bool>(false);

  // The handlers stay connected once the attempt is over (they return at once): disconnecting
  // a lambda from inside itself would destroy what it captured while it still runs.
  const auto fail = [this, socket, limit, ip, epoch, over, completion](const QString& error) {
    if (*over) return;
    *over = true;
    limit->stop();
    socket->abort();
    socket->deleteLater();
    onOpenFailed(ip, epoch, error);
    completion->complete();
  };
  QObject::connect(socket, &QWebSocket::connected, this,
                   [this, socket, limit, ip, epoch, over, completion] {
                     if (*over) return;
                     *over = true;
                     limit->stop();
                     onOpened(socket, ip, epoch);
                     completion->complete();
                   });
  QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                   [socket, fail](QAbstractSocket::SocketError) { fail(socket->errorString()); });
  QObject::connect(socket, &QWebSocket::disconnected, this, [socket, fail] {
    fail(socket->errorString().isEmpty() ? QStringLiteral("the connection closed")
                                         : socket->errorString());
  });
  const auto timeout = Timings::current().handshakeTimeout;
  QObject::connect(limit, &QTimer::timeout, this, [fail, timeout] {
    fail(QStringLiteral("the opening handshake did not finish within %1 ms").arg(timeout.count()));
  });
  limit->start(timeout);
  socket->open(QUrl(Endpoints::commandUrl(ip)));
}

void CmdClientImpl::onOpenFailed(const QString& ip, quint64 epoch, const QString& error) {
  if (epoch != _epoch) return;  // the user disconnected meanwhile: nothing to retry
  qCWarning(lcCmd).noquote() << QStringLiteral(
                                    "Error happened when opening a new websocket connection. ") +
                                    error;
  reconnect(ip);
}

void CmdClientImpl::onOpened(QWebSocket* socket, const QString& ip, quint64 epoch) {
  if (epoch != _epoch) {
    // Begun before a user disconnect: the user has left this telescope, so the late link is
    // closed instead of being reported as a new connection.
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    closeSendingSide(socket);
    return;
  }
  QWebSocket* previous = _channel;
  _channel = socket;
  if (previous) {
    // A newer channel replaces it; its end no longer concerns the link.
    if (previous->state() == QAbstractSocket::UnconnectedState)
      previous->deleteLater();
    else
      closeSendingSide(previous);
  }
  subscribeStream(socket, ip);

  if (_channel && _channel->state() == QAbstractSocket::ConnectedState) {
    dropTimer(_reconnectTimer);
    _isConnected = true;
    _hasConnected = true;
    _reconnectAttempts = 0;
    _missedHeartbeats = 0;
    Q_EMIT connected();
    QTimer::singleShot(Timings::current().startupExchangeDelay, this,
                       &CmdClientImpl::startupExchange);
  } else {
    Q_EMIT connectFailed();
  }
}

void CmdClientImpl::subscribeStream(QWebSocket* socket, const QString& ip) {
  auto ended = std::make_shared<bool>(false);
  QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                   [this, socket, ended](const QString& text) {
                     if (*ended || socket != _channel) return;
                     handleFrame(text);
                   });
  // The subscription ends on the first error or at the end, whichever comes first.
  QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                   [this, socket, ip, ended](QAbstractSocket::SocketError) {
                     if (*ended) return;
                     *ended = true;
                     onStreamEnd(socket, ip, true);
                   });
  QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket, ip, ended] {
    if (*ended) return;
    *ended = true;
    onStreamEnd(socket, ip, false);
  });
}

void CmdClientImpl::onStreamEnd(QWebSocket* socket, QString ip, bool isError) {
  if (socket != _channel) {
    socket->deleteLater();
    return;
  }
  if (isError) {
    qCWarning(lcCmd).noquote() << QStringLiteral("onError") << socket->errorString();
    // The stream is over for the client; make sure the socket does not linger half-open.
    socket->abort();
  } else {
    qCInfo(lcCmd).noquote() << QStringLiteral("onDone");
  }
  _isConnected = false;
  Q_EMIT disconnected();
  reconnect(ip);
  Q_EMIT streamEnded();
}

void CmdClientImpl::startupExchange() {
  sendStrToServer(QStringLiteral("start_status"));
  sendDevInfo();
  stopHeartbeat();
  _heartbeatTimer = new QTimer(this);
  QObject::connect(_heartbeatTimer, &QTimer::timeout, this, &CmdClientImpl::onLivenessTick);
  _heartbeatTimer->start(Timings::current().livenessTick);
}

void CmdClientImpl::onLivenessTick() {
  ++_missedHeartbeats;
  if (_missedHeartbeats < Timings::current().silentTicksToClose) return;
  stopHeartbeat();
  // The reconnect follows from the end of the stream, which the close brings about.
  if (_channel) closeSendingSide(_channel);
  _isConnected = false;
  Q_EMIT disconnected();
}

void CmdClientImpl::stopHeartbeat() {
  dropTimer(_heartbeatTimer);
}

void CmdClientImpl::closeSendingSide(QWebSocket* socket) {
  if (socket->state() == QAbstractSocket::UnconnectedState) return;
  socket->close();
  // A peer that never answers the close would keep the stream open for ever; abort after a
  // grace period so that the end of the stream, and with it the reconnect, always follows.
  QTimer::singleShot(Timings::current().closeGrace, socket, [socket] {
    if (socket->state() != QAbstractSocket::UnconnectedState) socket->abort();
  });
}

void CmdClientImpl::reconnect(QString ip) {
  if (_userDisconnected || _reconnectTimer) return;
  _reconnectTimer = new QTimer(this);
  _reconnectTimer->setSingleShot(true);
  QObject::connect(_reconnectTimer, &QTimer::timeout, this, [this, ip] { onReconnectTimer(ip); });
  _reconnectTimer->start(Timings::current().reconnectDelay);
}

void CmdClientImpl::onReconnectTimer(const QString& ip) {
  dropTimer(_reconnectTimer);
  Q_EMIT reconnecting();
  if (_userDisconnected) return;  // a listener left the device
  ++_reconnectAttempts;
  if (_hasConnected || _reconnectAttempts <= Timings::current().maxReconnectAttempts) {
    startDetached(this, "connect", connect(ip, false));
  } else {
    Q_EMIT connectFailed();
  }
}

void CmdClientImpl::disconnect() {
  _userDisconnected = true;
  _hasConnected = false;
  ++_epoch;
  dropTimer(_reconnectTimer);
  stopHeartbeat();
  if (_channel) closeSendingSide(_channel);
  _isConnected = false;
  Q_EMIT disconnected();
}

void CmdClientImpl::sendStrToServer(const QString& message) {
  if (!_isConnected || !_channel) {
    qCDebug(lcCmd).noquote() << QStringLiteral("CmdClient,not connected");
    return;
  }
  _channel->sendTextMessage(message + QLatin1Char('\n'));
}

void CmdClientImpl::sendDevInfo() {
  using namespace std::chrono;
  const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  Json j = Json::object();
  j["cmd"] = "get_dev_info";
  j["client_type"] = "PC";
  j["utc"] = std::to_string(micros / 1'000'000);
  sendStrToServer(message_json::compact(j));
}

void CmdClientImpl::sendDevWifiFreqGet() {
  Json j = Json::object();
  j["cmd"] = "wifi_freq_get";
  sendStrToServer(message_json::compact(j));
}

void CmdClientImpl::_sendHeartBeat() {
  _missedHeartbeats = 0;
  sendStrToServer(QStringLiteral("keep_alive"));
}

void CmdClientImpl::handleFrame(const QString& text) {
  try {
    const CmdTele report = CmdDispatch::decodeFrame(text);
    const bool isStatus = report.cmd == QLatin1String("get_status");
    if (!isStatus) qCDebug(lcCmd).noquote() << QStringLiteral("message = ") + text;
    // The answer leaves before any subscriber sees the report: the bus delivers later.
    if (isStatus) _sendHeartBeat();
    if (const auto event = CmdDispatch::eventFor(report)) {
      std::visit([](const auto& e) { EventBus::instance().fire(e); }, *event);
      if (std::holds_alternative<UpdateStatusInfo>(*event)) _handleDevInfo(report);
    }
    Q_EMIT reportReceived(report);
  } catch (const std::exception& e) {
    const QString error = QString::fromUtf8(e.what());
    qCWarning(lcCmd).noquote() << error;
    Q_EMIT frameDropped(error);
  }
}

void CmdClientImpl::_handleDevInfo(const CmdTele& envelope) {
  DevInfoCache::store(Preferences::instance(), envelope.identity);
}
