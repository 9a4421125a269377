#pragma once

#include "sim/sim_command_server.h"
#include "sim/sim_file_server.h"
#include "sim/sim_update_server.h"

#include <QString>

#include <memory>
#include <string>

// A telescope that runs here, on loopback with ephemeral ports unless told otherwise: the command
// channel, the file service over a media folder and the update server. The command channel
// always runs; the file service runs when there is a media folder, the update server when there
// is a packages folder.
class Simulator {
 public:
  struct Options {
    QString mediaRoot;     // the file service's media folder (empty: no file service)
    QString packagesRoot;  // the update server's folder (empty: no update server)
    std::string host = "127.0.0.1";
    int cmdPort = 0;  // 0: any free port
    int httpPort = 0;
    int updatePort = 0;
  };

  Simulator();
  explicit Simulator(Options options);
  ~Simulator();

  // Starts every server; false when one cannot bind.
  bool start();
  void stop();

  // The host clients point their endpoint override at ("127.0.0.1" by default).
  QString host() const { return QString::fromStdString(_options.host); }

  SimCommandServer& command() { return *_command; }
  quint16 cmdPort() const { return _command->port(); }

  SimFileServer& fileServer() { return *_fileServer; }
  bool hasFileService() const { return !_options.mediaRoot.isEmpty(); }
  SimUpdateServer* updateServer() { return _updateServer.get(); }
  quint16 httpPort() const { return hasFileService() ? _fileServer->port() : 0; }
  quint16 updatePort() const { return _updateServer ? _updateServer->port() : 0; }

 private:
  Options _options;
  std::unique_ptr<SimCommandServer> _command;
  std::unique_ptr<SimFileServer> _fileServer;
  std::unique_ptr<SimUpdateServer> _updateServer;
};
