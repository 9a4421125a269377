#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

// One running instance per user and name. The first start holds "<name>.lock" in `directory`
// (the lock of a process that died is taken over) and listens on the local socket
// "<name>.socket" beside it; a later start finds the lock held, asks the first, through the
// socket, to bring its window forward, and is told to end.
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Role {
    First,     // this process is the instance; activationRequested() tells of later starts
    Notified,  // another instance runs and was asked to come forward: end this process
    Failed,    // neither: the reason is in the error text
  };

  SingleInstance(QString directory, QString name, QObject* parent = nullptr);
  ~SingleInstance() override;

  // The user's runtime folder's "telvane" folder ($XDG_RUNTIME_DIR/telvane).
  static QString defaultDirectory();

  Role start(QString* error = nullptr);

  QString lockPath() const;
  QString socketPath() const;

 Q_SIGNALS:
  // A later start asked this instance to show its window.
  void activationRequested();

 private:
  bool notifyRunning(QString* error);
  void onConnection();

  QString _directory;
  QString _name;
  std::unique_ptr<QLockFile> _lock;
  QLocalServer* _server = nullptr;
};
