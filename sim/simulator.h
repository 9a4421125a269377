#pragma once

#include "sim/sim_file_server.h"
#include "sim/sim_update_server.h"

#include <QString>

#include <memory>

// A telescope that runs here, on loopback with ephemeral ports: the file service over a media
// folder and the update server.
class Simulator {
 public:
  struct Options {
    QString mediaRoot;     // the file service's media folder
    QString packagesRoot;  // the update server's folder (empty: no update server)
    std::string host = "127.0.0.1";
    int httpPort = 0;  // 0: any free port
    int updatePort = 0;
  };

  explicit Simulator(Options options);
  ~Simulator();

  // Starts every server; false when one cannot bind.
  bool start();
  void stop();

  SimFileServer& fileServer() { return *_fileServer; }
  SimUpdateServer* updateServer() { return _updateServer.get(); }
  quint16 httpPort() const { return _fileServer->port(); }
  quint16 updatePort() const { return _updateServer ? _updateServer->port() : 0; }

 private:
  Options _options;
  std::unique_ptr<SimFileServer> _fileServer;
  std::unique_ptr<SimUpdateServer> _updateServer;
};
