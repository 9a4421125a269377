/*
 * Runs two child processes, a private dbus-daemon and a Python dbusmock that joins it, then talks
 * to the mock over a named Qt connection. start() goes in a fixed order because the address line
 * the daemon prints feeds both the mock's environment and the connection. Calls and property reads
 * need a start() that returned true; before that, _bus is an unconnected placeholder. The
 * destructor undoes the steps in reverse and copes with a start() that stopped halfway.
 */
#include "support/nm_mock.h"

#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

namespace {
const QString kNm = QStringLiteral("org.freedesktop.NetworkManager");
}

// The system interpreter is tried before the one on PATH, so a virtual environment without
// dbusmock does not hide a distribution package.
QString NmMock::pythonWithDbusmock() {
  QStringList candidates{QStringLiteral("/usr/bin/python3")};
  const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
  if (!onPath.isEmpty()) candidates << onPath;
  for (const QString& py : candidates) {
    if (!QFileInfo::exists(py)) continue;
    QProcess p;
    p.start(py, {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
    // A failed import ends Python with a non-zero exit code; a hang past 20 s or a crash also
    // moves on to the next candidate.
    if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
      return py;
  }
  return {};
}

bool NmMock::start(QString* why) {
  const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
  if (daemon.isEmpty()) {
    *why = QStringLiteral("dbus-daemon is not installed");
    return false;
  }
  const QString python = pythonWithDbusmock();
  if (python.isEmpty()) {
    *why = QStringLiteral("python3-dbusmock is not installed");
    return false;
  }

  // With --nofork the daemon stays our direct child, so the destructor can end it;
  // --print-address=1 sends the address to the standard output read below.
  _daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                         QStringLiteral("--print-address=1")});
  if (!_daemon.waitForStarted(10000)) {
    *why = QStringLiteral("dbus-daemon did not start");
    return false;
  }
  // Output may arrive in pieces, so wait for a whole line: readLine() on a partial one would give
  // a cut address.
  QDeadlineTimer deadline(20000);
  while (!_daemon.canReadLine() && !deadline.hasExpired()) _daemon.waitForReadyRead(200);
  _address = QString::fromUtf8(_daemon.readLine()).trimmed();
  if (_address.isEmpty()) {
    *why = QStringLiteral("dbus-daemon printed no address");
    return false;
  }

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), _address);
  env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), _address);
  _mock.setProcessEnvironment(env);
  _mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  _mock.start(python,
              {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
               QStringLiteral("--template"), QStringLiteral("networkmanager")});
  if (!_mock.waitForStarted(10000)) {
    *why = QStringLiteral("dbusmock did not start");
    return false;
  }

  // Qt keeps connections by name for the whole process, and connectToBus() with a known name
  // returns the old one, so a second mock needs its own.
  _connectionName = QStringLiteral("nm-mock-") + QUuid::createUuid().toString(QUuid::Id128);
  _bus = QDBusConnection::connectToBus(_address, _connectionName);
  if (!_bus.isConnected()) {
    *why = QStringLiteral("cannot connect to the private bus");
    return false;
  }
  // A started process has not yet claimed its bus name; calls made before that would fail.
  const bool up =
      QTest::qWaitFor([&] { return _bus.interface()->isServiceRegistered(kNm).value(); }, 30000);
  if (!up) *why = QStringLiteral("the NetworkManager mock did not appear on the private bus");
  return up;
}

NmMock::~NmMock() {
  if (!_connectionName.isEmpty()) QDBusConnection::disconnectFromBus(_connectionName);
  // The mock goes first, as it is a client of the daemon.
  for (QProcess* p : {&_mock, &_daemon}) {
    if (p->state() == QProcess::NotRunning) continue;
    p->terminate();
    if (!p->waitForFinished(5000)) {
      p->kill();
      p->waitForFinished(5000);
    }
  }
}

QDBusMessage NmMock::mockCall(const QString& path, const QString& method,
                              const QVariantList& args) {
  QDBusMessage m = QDBusMessage::createMethodCall(
      kNm, path, QStringLiteral("org.freedesktop.DBus.Mock"), method);
  m.setArguments(args);
  return _bus.call(m, QDBus::Block, 10000);
}

QDBusMessage NmMock::call(const QString& path, const QString& iface, const QString& method,
                          const QVariantList& args) {
  QDBusMessage m = QDBusMessage::createMethodCall(kNm, path, iface, method);
  m.setArguments(args);
  return _bus.call(m, QDBus::Block, 10000);
}

QVariant NmMock::property(const QString& path, const QString& iface, const QString& name) {
  const QDBusMessage r = call(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                              QStringLiteral("Get"), {iface, name});
  // An error reply gives an invalid QVariant. Get wraps its value in a D-Bus variant, hence the
  // two steps to unwrap it.
  if (r.type() != QDBusMessage::ReplyMessage) return {};
  return r.arguments().value(0).value<QDBusVariant>().variant();
}
