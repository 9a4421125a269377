#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <nlohmann/json.hpp>

class QNetworkAccessManager;
class QTimer;
class QWebSocket;
class QWebSocketServer;

// What the simulated telescope reports about itself. Every value is text, as on the wire.
struct SimTelescopeValues {
  QString battery = QStringLiteral("80");      // "sta_sys_battery", percent
  QString storage = QStringLiteral("35");      // "sta_storage", percent
  QString wifiQuality = QStringLiteral("90");  // "sta_wifi_link_quality", percent
  QString motor = QStringLiteral("1");         // "sta_motor": "1" connected, "2" disconnected
  QString deviceName = QStringLiteral("STL_SIM01");
  QString cameraName = QStringLiteral("SIM CAM");
  QString motorName = QStringLiteral("SIM MOTOR");
  QString firmwareVer = QStringLiteral("1.2.0");
  QString motorVer = QStringLiteral("1.0.3");
  QString sn = QStringLiteral("SIM000001");
  QString wifiMode = QStringLiteral("1");  // "1" 2.4 GHz, "2" 5 GHz
  QString password = QStringLiteral("12345678");
  QString factoryPassword = QStringLiteral("12345678");
  bool busy = false;  // unfinished processes: a first power-off request is refused
};

// The command side of a simulated telescope: a WebSocket server on loopback (an ephemeral port
// unless told otherwise) that speaks as the telescope does. It writes its JSON itself, never with
// the application's encoders, so that tests catch encoding faults on either side.
//
// After "start_status" a client gets a status report at once and then every statusPeriod;
// "get_status" gets one at once; the device-info request, the Wi-Fi band request and change,
// power-off, the password change and reset, and the firmware upgrade (the package is fetched from
// the given address, loopback only, and checked against its digest; progress reports follow)
// are answered. Every text received is recorded as it came, "\n" included.
//
// Faults, settable at any time: silence (nothing is sent), dropped connections, refused
// connections (the port is closed), held handshakes (connections are never accepted), wrong JSON
// types in status reports, and any raw frame.
class SimCommandServer : public QObject {
  Q_OBJECT
 public:
  using ms = std::chrono::milliseconds;

  explicit SimCommandServer(QObject* parent = nullptr);
  ~SimCommandServer() override;

  bool listen(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost),
              quint16 port = 0);
  void close();
  quint16 port() const { return _port; }
  QHostAddress address() const { return _address; }

  SimTelescopeValues& values() { return _values; }
  const SimTelescopeValues& values() const { return _values; }

  ms statusPeriod() const { return _statusPeriod; }
  void setStatusPeriod(ms period);
  void setUpgradeStepPeriod(ms period) { _upgradeStepPeriod = period; }
  // Delay between a power-off "ok" and the link going away.
  void setPowerOffDelay(ms delay) { _powerOffDelay = delay; }
  // A non-empty code makes every firmware upgrade fail with it as "ret".
  void setUpgradeFailure(const QString& ret) { _upgradeFailure = ret; }
  // Faults of a firmware upgrade after its package was fetched and verified: `silent` sends no
  // progress and no outcome (the upgrade never ends), `dropLink` drops every connection after the
  // first progress report. Setting a fault ends an upgrade left hanging by `silent`.
  enum class UpgradeFault { none, silent, dropLink };
  void setUpgradeFault(UpgradeFault fault) {
    _upgradeFault = fault;
    _upgrading = false;
  }

  // Sends a status report to every client now (those that sent "start_status" or not).
  void sendStatusNow();
  // Sends `text` as one text frame to every client, as it is (faults, unusual reports).
  void sendRaw(const QString& text);
  // Sends a JSON object to every client, compact.
  void sendJson(const nlohmann::ordered_json& object);

  // Faults.
  void setSilent(bool silent) { _silent = silent; }
  bool isSilent() const { return _silent; }
  void setWrongTypes(bool on) { _wrongTypes = on; }
  void dropConnections();
  void setRefuseConnections(bool refuse);
  bool refusesConnections() const { return _refusing; }
  void setHoldHandshakes(bool hold);
  // Powered off: the link was dropped after a power-off and new connections are refused.
  bool isPoweredOff() const { return _poweredOff; }
  void powerOn();

  // What was received, in order, exactly as it came.
  const QStringList& received() const { return _received; }
  void clearReceived() { _received.clear(); }
  int countReceived(const QString& text) const { return static_cast<int>(_received.count(text)); }
  int clientCount() const { return static_cast<int>(_clients.size()); }
  int connectionCount() const { return _connectionCount; }
  // The last firmware package fetched for an upgrade.
  QByteArray lastUpgradePackage() const { return _lastPackage; }

 Q_SIGNALS:
  void messageReceived(const QString& text);
  void clientConnected();
  void clientDisconnected();
  void poweredOff();
  void upgradeFinished(const QString& dev, bool ok);

 private:
  struct Client {
    QPointer<QWebSocket> socket;
    QTimer* statusTimer = nullptr;
  };

  void onNewConnection();
  void onMessage(QWebSocket* socket, const QString& text);
  void onCommand(QWebSocket* socket, const nlohmann::ordered_json& command);
  void startStatus(QWebSocket* socket);
  void send(QWebSocket* socket, const nlohmann::ordered_json& object);
  nlohmann::ordered_json statusReport() const;
  void answerPowerOff(QWebSocket* socket, const std::string& opt);
  void powerOff();
  void startUpgrade(QWebSocket* socket, const nlohmann::ordered_json& command);
  void upgradeFailed(QWebSocket* socket, const QString& dev, const QString& ret);
  void runUpgradeProgress(QWebSocket* socket, const QString& dev, const QString& version,
                          int percent);

  QWebSocketServer* _server;
  QNetworkAccessManager* _network;
  QHash<QWebSocket*, Client> _clients;
  QHostAddress _address;
  quint16 _port = 0;
  SimTelescopeValues _values;
  ms _statusPeriod{1000};
  ms _upgradeStepPeriod{100};
  ms _powerOffDelay{100};
  QString _upgradeFailure;
  UpgradeFault _upgradeFault = UpgradeFault::none;
  bool _silent = false;
  bool _wrongTypes = false;
  bool _refusing = false;
  bool _poweredOff = false;
  bool _upgrading = false;
  QStringList _received;
  int _connectionCount = 0;
  QByteArray _lastPackage;
};
