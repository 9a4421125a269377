#include "util/single_instance.h"

#include "util/log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

namespace {
constexpr char kActivate[] = "activate\n";
constexpr char kDone[] = "ok\n";
// How long a later start tries to reach the first one (which may be between taking the lock and
// listening).
constexpr int kReachMs = 5000;
}  // namespace

SingleInstance::SingleInstance(QString directory, QString name, QObject* parent)
    : QObject(parent), _directory(std::move(directory)), _name(std::move(name)) {}

SingleInstance::~SingleInstance() {
  if (_server) _server->close();
}

QString SingleInstance::defaultDirectory() {
  // Qt creates the runtime folder (mode 0700) when $XDG_RUNTIME_DIR is not set.
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
         QStringLiteral("/telvane");
}

QString SingleInstance::lockPath() const {
  return _directory + QLatin1Char('/') + _name + QStringLiteral(".lock");
}

QString SingleInstance::socketPath() const {
#ifdef _WIN32
  // A named pipe: a name, not a path; the user's name keeps it per user.
  return _name + QLatin1Char('-') + qEnvironmentVariable("USERNAME");
#else
  return _directory + QLatin1Char('/') + _name + QStringLiteral(".socket");
#endif
}

SingleInstance::Role SingleInstance::start(QString* error) {
  QString ignored;
  if (!error) error = &ignored;
  if (!QDir().mkpath(_directory)) {
    *error = QStringLiteral("cannot create ") + _directory;
    return Role::Failed;
  }
  QFile::setPermissions(_directory,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  _lock = std::make_unique<QLockFile>(lockPath());
  // Held for the whole run: never stale by age, only when its process is gone.
  _lock->setStaleLockTime(0);
  if (!_lock->tryLock(0)) {
    const QLockFile::LockError reason = _lock->error();
    _lock.reset();
    if (reason != QLockFile::LockFailedError) {
      *error = QStringLiteral("cannot create the lock ") + lockPath();
      return Role::Failed;
    }
    return notifyRunning(error) ? Role::Notified : Role::Failed;
  }

  _server = new QLocalServer(this);
  _server->setSocketOptions(QLocalServer::UserAccessOption);
  // A socket left by a process that was killed: the lock is ours, so the socket is too.
  QLocalServer::removeServer(socketPath());
  if (!_server->listen(socketPath())) {
    *error = QStringLiteral("cannot listen on ") + socketPath() + QStringLiteral(": ") +
             _server->errorString();
    // Still the only instance: the lock holds; later starts just cannot reach this one.
    qCWarning(lcApp).noquote() << *error;
    return Role::First;
  }
  connect(_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
  qCInfo(lcApp).noquote() << QStringLiteral("single instance: listening on") << socketPath();
  return Role::First;
}

void SingleInstance::onConnection() {
  while (QLocalSocket* peer = _server->nextPendingConnection()) {
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
      if (!peer->canReadLine()) {
        if (peer->bytesAvailable() > 64) peer->abort();  // not one of ours
        return;
      }
      const QByteArray line = peer->readLine();
      if (line == kActivate) {
        qCInfo(lcApp) << "single instance: a second start asked for the window";
        Q_EMIT activationRequested();
        peer->write(kDone);
        peer->flush();
      }
      peer->disconnectFromServer();
    });
  }
}

bool SingleInstance::notifyRunning(QString* error) {
  const QDeadlineTimer deadline(kReachMs);
  while (true) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (socket.waitForConnected(static_cast<int>(qMin<qint64>(500, deadline.remainingTime())))) {
      socket.write(kActivate);
      if (socket.waitForBytesWritten(2000) && socket.waitForReadyRead(2000) &&
          socket.readLine() == kDone)
        return true;
    }
    if (deadline.hasExpired()) break;
    // The first start may not listen yet.
    QThread::msleep(100);
  }
  *error = QStringLiteral("Telvane is already running but does not answer (lock ") + lockPath() +
           QStringLiteral(")");
  return false;
}
