#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QString>
#include <QVariantList>

// A private D-Bus daemon with python3-dbusmock's NetworkManager template on it. Nothing here
// touches the machine's own buses: the daemon is this test's, and the mock is told to use it as
// both its session and system bus.
class NmMock {
 public:
  NmMock() = default;
  ~NmMock();

  // Starts the daemon and the mock. False (with the reason) when dbus-daemon or python3 with
  // dbusmock is missing, or either does not start.
  bool start(QString* why);
  QDBusConnection bus() const { return _bus; }

  // A call to the mock's control interface (org.freedesktop.DBus.Mock) on `path`.
  QDBusMessage mockCall(const QString& path, const QString& method, const QVariantList& args);
  // A NetworkManager method or property read, as a client would.
  QDBusMessage call(const QString& path, const QString& iface, const QString& method,
                    const QVariantList& args = {});
  QVariant property(const QString& path, const QString& iface, const QString& name);

  // Finds a Python 3 that can import dbusmock; empty when there is none.
  static QString pythonWithDbusmock();

 private:
  QProcess _daemon;
  QProcess _mock;
  QString _address;
  QString _connectionName;
  QDBusConnection _bus{QString()};
};
