/*
 * Answers telescope commands over WebSocket and keeps the simulated device's state between them. A
 * socket that is let in gets an entry in `_clients`, which stays until its disconnected signal
 * removes it. Text frames go through onMessage, which handles the plain words itself and passes
 * JSON objects to onCommand; answers and status reports leave through send, where silence is
 * enforced. Power-off and firmware upgrades go on after the command has returned, on timers and a
 * network reply, and are tracked by `_poweredOff` and `_upgrading`. listen has to succeed once
 * before powerOn or setRefuseConnections can reopen the same port.
 */
#include "sim/sim_command_server.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

using Json = nlohmann::ordered_json;

namespace {

std::string str(const QString& s) {
  return s.toStdString();
}

// A text value of a command, or empty when absent or of another type.
QString textOf(const Json& object, const char* key) {
  // A number such as {"mode": 1} reads as empty too, so wifi_freq_set answers "fail" to it.
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>());
}

// Text that is not wholly a number counts as 0: "80" gives 80, "80%" gives 0.
int numberOf(const QString& text) {
  bool ok = false;
  const int v = text.toInt(&ok);
  return ok ? v : 0;
}

// No name lookup is made: a host name other than "localhost" gives a null address and is turned
// down, even if it would resolve to 127.0.0.1.
bool isLoopbackHost(const QString& host) {
  if (host == QLatin1String("localhost")) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

}  // namespace

SimCommandServer::SimCommandServer(QObject* parent)
    : QObject(parent),
      _server(new QWebSocketServer(QStringLiteral("telvane-sim"), QWebSocketServer::NonSecureMode,
                                   this)),
      _network(new QNetworkAccessManager(this)) {
  // Packages are fetched from this machine, so the requests must not be routed through a
  // configured proxy.
  _network->setProxy(QNetworkProxy::NoProxy);
  QObject::connect(_server, &QWebSocketServer::newConnection, this,
                   &SimCommandServer::onNewConnection);
}

SimCommandServer::~SimCommandServer() {
  for (const Client& c : std::as_const(_clients)) {
    if (!c.socket) continue;
    // abort can emit disconnected at once. Its handler would take the entry out of `_clients`
    // during this loop and emit a signal from an object being destroyed, so the connections to
    // this object go first.
    QObject::disconnect(c.socket, nullptr, this, nullptr);
    c.socket->abort();
  }
}

bool SimCommandServer::listen(const QHostAddress& address, quint16 port) {
  if (!_server->listen(address, port)) return false;
  _address = address;
  // With port 0 the system picks a free one; keeping its number lets the port be reopened where
  // clients already expect it.
  _port = _server->serverPort();
  return true;
}

void SimCommandServer::close() {
  _server->close();
  dropConnections();
}

// Reaches running timers as well as later ones; a running timer starts its wait over.
void SimCommandServer::setStatusPeriod(ms period) {
  _statusPeriod = period;
  for (const Client& c : std::as_const(_clients))
    if (c.statusTimer) c.statusTimer->setInterval(period);
}

void SimCommandServer::onNewConnection() {
  // One signal can stand for several waiting connections, so the queue is emptied each time.
  while (_server->hasPendingConnections()) {
    QWebSocket* socket = _server->nextPendingConnection();
    socket->setParent(this);
    // A handshake can finish around the moment the port closes; such a late socket is dropped
    // before it is counted or announced.
    if (_refusing || _poweredOff) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    _clients.insert(socket, Client{.socket = socket});
    ++_connectionCount;
    QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                     [this, socket](const QString& text) { onMessage(socket, text); });
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] {
      // The entry goes first, so slots on clientDisconnected already see the lower clientCount.
      // The timer is a child of the socket, and deleting it here stops the reports at once; the
      // socket has to wait for deleteLater because its own signal is still running.
      const Client c = _clients.take(socket);
      delete c.statusTimer;
      socket->deleteLater();
      Q_EMIT clientDisconnected();
    });
    Q_EMIT clientConnected();
  }
}

void SimCommandServer::onMessage(QWebSocket* socket, const QString& text) {
  _received << text;
  Q_EMIT messageReceived(text);
  // Trimmed only after recording, so "start_status\n" is stored with its line end and still
  // matches below.
  const QString message = text.trimmed();
  if (message == QLatin1String("start_status")) {
    startStatus(socket);
  } else if (message == QLatin1String("get_status")) {
    send(socket, statusReport());
  } else if (message == QLatin1String("keep_alive")) {
    // Nothing to answer: it only tells the telescope that the PC is there.
  } else {
    // Broken JSON gives a discarded value instead of an exception. That is not an object, so it
    // gets no answer, and neither do arrays or bare numbers.
    const Json command = Json::parse(message.toStdString(), nullptr, /*allow_exceptions=*/false);
    if (command.is_object()) onCommand(socket, command);
  }
}

void SimCommandServer::startStatus(QWebSocket* socket) {
  auto it = _clients.find(socket);
  if (it == _clients.end()) return;
  send(socket, statusReport());
  // A repeated "start_status" gets another report at once but keeps its timer, or the periodic
  // reports would double.
  if (it->statusTimer) return;
  auto* timer = new QTimer(socket);
  QObject::connect(timer, &QTimer::timeout, this, [this, socket] { send(socket, statusReport()); });
  timer->start(_statusPeriod);
  it->statusTimer = timer;
}

// Built anew from `_values` on each call, so a change made through values() shows in the next
// report.
Json SimCommandServer::statusReport() const {
  Json j = Json::object();
  j["cmd"] = "get_status";
  if (_wrongTypes)
    j["sta_sys_battery"] = numberOf(_values.battery);  // a number where text belongs
  else
    j["sta_sys_battery"] = str(_values.battery);
  j["sta_storage"] = str(_values.storage);
  j["sta_wifi_link_quality"] = str(_values.wifiQuality);
  j["sta_motor"] = str(_values.motor);
  return j;
}

// A null socket is allowed: upgrade steps pass one when their client has gone.
void SimCommandServer::send(QWebSocket* socket, const Json& object) {
  if (_silent || !socket || socket->state() != QAbstractSocket::ConnectedState) return;
  socket->sendTextMessage(QString::fromStdString(object.dump()));
}

void SimCommandServer::sendStatusNow() {
  for (const Client& c : std::as_const(_clients)) send(c.socket, statusReport());
}

// Does not pass through send, so it works even while setSilent is on.
void SimCommandServer::sendRaw(const QString& text) {
  for (const Client& c : std::as_const(_clients))
    if (c.socket && c.socket->state() == QAbstractSocket::ConnectedState)
      c.socket->sendTextMessage(text);
}

void SimCommandServer::sendJson(const Json& object) {
  for (const Client& c : std::as_const(_clients)) send(c.socket, object);
}

// The command's name is echoed in the answer. An unknown command, or an unknown `op` of wlancfg,
// gets no answer at all.
void SimCommandServer::onCommand(QWebSocket* socket, const Json& command) {
  const QString cmd = textOf(command, "cmd");
  Json answer = Json::object();
  answer["cmd"] = str(cmd);
  if (cmd == QLatin1String("get_dev_info")) {
    answer["DEVICE_NAME"] = str(_values.deviceName);
    answer["CAMERA_NAME"] = str(_values.cameraName);
    answer["MOTOR_NAME"] = str(_values.motorName);
    answer["FIRMWARE_VER"] = str(_values.firmwareVer);
    answer["MOTOR_VER"] = str(_values.motorVer);
    answer["SN"] = str(_values.sn);
    send(socket, answer);
  } else if (cmd == QLatin1String("wifi_freq_get")) {
    answer["mode"] = str(_values.wifiMode);
    send(socket, answer);
  } else if (cmd == QLatin1String("wifi_freq_set")) {
    const QString mode = textOf(command, "mode");
    const bool ok = mode == QLatin1String("1") || mode == QLatin1String("2");
    if (ok) _values.wifiMode = mode;
    answer["status"] = ok ? "ok" : "fail";
    send(socket, answer);
  } else if (cmd == QLatin1String("poweroff")) {
    answerPowerOff(socket, textOf(command, "opt").toStdString());
  } else if (cmd == QLatin1String("wlancfg")) {
    const QString op = textOf(command, "op");
    answer["op"] = str(op);
    if (op == QLatin1String("modi_pwd")) {
      // A WPA passphrase: 8 to 63 characters.
      const QString passwd = textOf(command, "passwd");
      const bool ok = passwd.size() >= 8 && passwd.size() <= 63;
      if (ok) _values.password = passwd;
      answer["status"] = ok ? "ok" : "fail";
      send(socket, answer);
    } else if (op == QLatin1String("reset_pwd")) {
      _values.password = _values.factoryPassword;
      answer["status"] = "ok";
      send(socket, answer);
    }
  } else if (cmd == QLatin1String("pc_firmware_up")) {
    startUpgrade(socket, command);
  }
}

void SimCommandServer::answerPowerOff(QWebSocket* socket, const std::string& opt) {
  Json answer = Json::object();
  answer["cmd"] = "poweroff";
  // "2" is accepted even while busy, "1" only when not busy, anything else fails. The link goes
  // down after `_powerOffDelay`, which leaves the client time to read the "ok".
  const bool ok = opt == "2" || (opt == "1" && !_values.busy);
  answer["status"] = ok ? "ok" : "fail";
  send(socket, answer);
  if (ok) QTimer::singleShot(_powerOffDelay, this, &SimCommandServer::powerOff);
}

void SimCommandServer::powerOff() {
  // Two requests accepted within the delay start two timers; the second ends here, so poweredOff
  // is emitted once.
  if (_poweredOff) return;
  _poweredOff = true;
  _server->close();
  dropConnections();
  Q_EMIT poweredOff();
}

void SimCommandServer::powerOn() {
  if (!_poweredOff) return;
  _poweredOff = false;
  // While connections are refused the port stays closed; setRefuseConnections(false) opens it
  // later.
  if (!_refusing) _server->listen(_address, _port);
}

void SimCommandServer::dropConnections() {
  // Iterates over a copy, because abort can run the disconnected handler at once, and that removes
  // the entry from `_clients`.
  const auto clients = _clients;
  for (const Client& c : clients)
    if (c.socket) c.socket->abort();
}

// Clients already connected keep their link. Lifting the refusal while powered off leaves the port
// closed until powerOn.
void SimCommandServer::setRefuseConnections(bool refuse) {
  if (refuse == _refusing) return;
  _refusing = refuse;
  if (refuse)
    _server->close();
  else if (!_poweredOff)
    _server->listen(_address, _port);
}

void SimCommandServer::setHoldHandshakes(bool hold) {
  if (hold)
    _server->pauseAccepting();
  else
    _server->resumeAccepting();
}

// Leaves `_upgrading` alone: a second request turned down with "7" must not end the upgrade that
// is running. Callers that give up their own upgrade clear the flag first.
void SimCommandServer::upgradeFailed(QWebSocket* socket, const QString& dev, const QString& ret) {
  Json j = Json::object();
  j["cmd"] = "pc_firmware_up";
  j["status"] = "fail";
  j["ret"] = str(ret);
  j["progress_bar"] = "0";
  send(socket, j);
  Q_EMIT upgradeFinished(dev, false);
}

void SimCommandServer::startUpgrade(QWebSocket* socket, const Json& command) {
  const QString dev = textOf(command, "dev");
  const QString version = textOf(command, "nver");
  const QString md5 = textOf(command, "md5");
  const QUrl url(textOf(command, "url"));
  const QString& installed = dev == QLatin1String("2") ? _values.motorVer : _values.firmwareVer;

  // The order of the checks decides the code: a running upgrade gives "7" even when another
  // failure is configured, and an unknown `dev` gives "1" before versions matter.
  if (_upgrading) return upgradeFailed(socket, dev, QStringLiteral("7"));
  if (!_upgradeFailure.isEmpty()) return upgradeFailed(socket, dev, _upgradeFailure);
  if (dev != QLatin1String("1") && dev != QLatin1String("2"))
    return upgradeFailed(socket, dev, QStringLiteral("1"));
  if (version == installed) return upgradeFailed(socket, dev, QStringLiteral("8"));
  // The simulator fetches from this machine only, whatever address it is given.
  if (url.scheme() != QLatin1String("http") || !isLoopbackHost(url.host()))
    return upgradeFailed(socket, dev, QStringLiteral("1"));

  // Blocks further upgrades until the outcome is known, so each failure in the handler below has
  // to clear it.
  _upgrading = true;
  QNetworkRequest request(url);
  // One download, as the telescope makes it: no connection is left open for the server to wait on.
  request.setRawHeader("Connection", "close");
  QNetworkReply* reply = _network->get(request);
  // The client may disconnect during the download; the pointer then turns null and the upgrade
  // goes on without it.
  QPointer<QWebSocket> client(socket);
  QObject::connect(reply, &QNetworkReply::finished, this, [this, reply, client, dev, version, md5] {
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
      _upgrading = false;
      return upgradeFailed(client, dev, QStringLiteral("1"));
    }
    const QByteArray package = reply->readAll();
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Md5).toHex());
    // Tested before the digest, so an empty download reports "2" and not "3".
    if (package.isEmpty()) {
      _upgrading = false;
      return upgradeFailed(client, dev, QStringLiteral("2"));
    }
    if (digest.compare(md5, Qt::CaseInsensitive) != 0) {
      _upgrading = false;
      return upgradeFailed(client, dev, QStringLiteral("3"));
    }
    _lastPackage = package;
    if (_upgradeFault == UpgradeFault::silent) return;  // never reports; stays "upgrading"
    runUpgradeProgress(client, dev, version, 0);
  });
}

// Calls itself through a timer with 20 more each time: 0, 20, 40, 60 and 80 are reported as
// "upgrading", then 100 installs the version. With the default step of 100 ms that takes about
// half a second. The version changes even if the client has gone.
void SimCommandServer::runUpgradeProgress(QWebSocket* socket, const QString& dev,
                                          const QString& version, int percent) {
  Json j = Json::object();
  j["cmd"] = "pc_firmware_up";
  if (percent < 100) {
    j["status"] = "upgrading";
    j["progress_bar"] = std::to_string(percent);
    send(socket, j);
    // The report for 0 passes; at 20 the connections are dropped. The installed version stays as
    // it was and upgradeFinished is not emitted.
    if (_upgradeFault == UpgradeFault::dropLink && percent > 0) {
      _upgrading = false;
      dropConnections();
      return;
    }
    QPointer<QWebSocket> client(socket);
    QTimer::singleShot(_upgradeStepPeriod, this, [this, client, dev, version, percent] {
      runUpgradeProgress(client, dev, version, percent + 20);
    });
    return;
  }
  (dev == QLatin1String("2") ? _values.motorVer : _values.firmwareVer) = version;
  // Cleared before the signal, so a slot on upgradeFinished can start the next upgrade at once.
  _upgrading = false;
  j["status"] = "ok";
  j["progress_bar"] = "100";
  send(socket, j);
  Q_EMIT upgradeFinished(dev, true);
}
