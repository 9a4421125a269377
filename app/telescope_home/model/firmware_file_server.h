#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

// The small HTTP server the PC runs while the telescope upgrades: it serves the package folder
// read-only (GET and HEAD, any other method is refused), files only, nothing outside the folder
// (no "..", no symbolic link leading out, no directory listing). Each request is written to the
// debug log. It runs on a thread of its own, so the UI thread never waits for it.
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

  // Starts a server for `root` bound to `address` on `port` (0: any free port); none when the
  // folder is missing or the address and port cannot be bound.
  static std::shared_ptr<FirmwareFileServer> start(const QString& root, const QString& address,
                                                   quint16 port);
  // A running server of this process for the same folder and address (and the same port unless
  // `port` is 0), else a new one that stays running for the rest of the process: the telescope
  // may still be downloading when the page that started it goes away.
  static std::shared_ptr<FirmwareFileServer> shared(const QString& root, const QString& address,
                                                    quint16 port);
  // Stops every shared server (at the end of the process).
  static void stopShared();

  // "http://" + address + ":" + port + "/" (an IPv6 address in brackets).
  QString baseUrl() const;
  // The address a package is served at: the base URL + name + "/" + file name (each encoded).
  QString packageUrl(const QString& name, const QString& fileName) const;
  QString address() const { return _address; }
  quint16 port() const { return _port; }
  QString root() const { return _root; }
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
  FirmwareFileServer() = default;

  QString _root;
  QString _address;
  quint16 _port = 0;
  std::unique_ptr<httplib::Server> _server;
  std::thread _thread;
};
