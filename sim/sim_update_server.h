#pragma once

#include "sim/sim_http_server.h"

#include <QByteArray>
#include <QString>

// The update server: version files at "/ver_" + product name and firmware packages at their
// paths, streamed from a folder of its own.
class SimUpdateServer : public SimHttpServer {
 public:
  explicit SimUpdateServer(QString packagesRoot);
  ~SimUpdateServer() override;

  void setVersionFile(const std::string& productName, const nlohmann::ordered_json& body);
  // Publishes `content` at `urlPath` (beginning with "/") and returns its package description:
  // "VER", "SIZE", "MD5" (lower case), "URL", "UTC".
  nlohmann::ordered_json addPackage(const std::string& urlPath, const QByteArray& content,
                                    const std::string& version);

 protected:
  void registerRoutes() override;

 private:
  QString _root;
  std::mutex _dataMutex;
  std::map<std::string, std::string> _versions;  // product name -> body
  std::map<std::string, std::string> _packages;  // url path -> file on disk
};
