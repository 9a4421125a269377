#pragma once

#include <qcoro/qcorotask.h>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class QTimer;

// The small HTTP server the PC runs while the telescope upgrades: it serves the package folder
// read-only (GET and HEAD, any other method is refused), files only, nothing outside the folder
// (no "..", no symbolic link leading out, no directory listing). Each request is written to the
// debug log. It runs on a thread of its own, so the UI thread never waits for it, not even for
// its start.
class FirmwareFileServer {
 public:
  // One address of one network interface of the PC.
  struct InterfaceAddress {
    QHostAddress ip;
    int prefixLength = -1;
  };

  ~FirmwareFileServer();
  FirmwareFileServer(const FirmwareFileServer&) = delete;
  FirmwareFileServer& operator=(const FirmwareFileServer&) = delete;

  // Starts a server for `root` bound to `address` on `port` (0: any free port) and completes once
  // its thread serves. Completes with none when the folder is missing, the address and port
  // cannot be bound, or the thread has not come to serve within
  // Timings::firmwareServerStartLimit (it is then abandoned: it stops as soon as it gets there).
  // The calling thread never waits.
  static QCoro::Task<std::shared_ptr<FirmwareFileServer>> start(QString root, QString address,
                                                                quint16 port);
  // A running server of this process for the same folder and address (and the same port unless
  // `port` is 0), else a new one that stays running until it is released or the process ends:
  // the telescope may still be downloading when the page that started it goes away.
  static QCoro::Task<std::shared_ptr<FirmwareFileServer>> shared(QString root, QString address,
                                                                 quint16 port);
  // Stops a shared server and forgets it (a later shared() starts a new one).
  static void release(const std::shared_ptr<FirmwareFileServer>& server);
  // Stops every shared server (at the end of the process).
  static void stopShared();

  // "http://" + address + ":" + port + "/" (an IPv6 address in brackets).
  QString baseUrl() const;
  // The address a package is served at: the base URL + name + "/" + file name (each encoded).
  QString packageUrl(const QString& name, const QString& fileName) const;
  QString address() const { return _address; }
  quint16 port() const { return _port; }
  QString root() const { return _root; }
  // Serving ends; a server whose thread has not come to serve yet is abandoned instead.
  void stop();

  // The file a decoded request path names below the canonical folder `root`, or none when it
  // names nothing there: a relative or empty path, a component "." or "..", a backslash or NUL,
  // a directory, or a path leading out of the folder (symbolic links are followed, then checked).
  static std::optional<std::filesystem::path> resolve(const std::filesystem::path& root,
                                                      const std::string& requestPath);

  // The address to serve on: the telescope's address (the endpoint override's host when set, a
  // loopback host binding loopback) decides. With the firmware bind override that address;
  // else the PC's address on the interface whose subnet holds the telescope; else the first
  // address of the first interface that has one. Loopback and link-local addresses do not
  // count. None when the PC has no address.
  static std::optional<QString> chooseAddress(const QList<QList<InterfaceAddress>>& interfaces,
                                              const QHostAddress& telescope);
  // The address for the telescope at `telescopeIp` on this PC, with the endpoint override
  // applied.
  static std::optional<QString> serveAddressFor(const QString& telescopeIp);

  // Tests: runs on every new server's thread before it starts serving (to hold it back).
  static void setBeforeServingHook(std::function<void()> hook);

 private:
  struct Runner;
  FirmwareFileServer() = default;
  // Binds and starts the thread; none when the folder is missing or the bind fails.
  static std::shared_ptr<FirmwareFileServer> bind(const QString& root, const QString& address,
                                                  quint16 port);
  // Gives up on the start of `runner` once `limit` has passed (while the timer lives).
  static std::unique_ptr<QTimer> giveUpAfter(std::shared_ptr<Runner> runner,
                                             std::chrono::milliseconds limit);

  QString _root;
  QString _address;
  quint16 _port = 0;
  // Shared with the server's thread, which may outlive this object once abandoned.
  std::shared_ptr<Runner> _runner;
  std::thread _thread;
};
