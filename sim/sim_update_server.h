#pragma once

#include "sim/sim_http_server.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <mutex>
#include <string>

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

  // Publishes a camera package (1 MiB) and a motor package (256 KiB) of version `release` for
  // the two product names a telescope reports, each under its name with blanks as "_" (the way
  // the app asks), in a version file that names the product ("CAMERA_NAME" or "MOTOR_NAME")
  // and gives its package as "MAIN_VER", the key the app reads for either part. An empty name
  // publishes nothing for that part.
  void publishRelease(const QString& cameraName, const QString& motorName, const QString& release);

  // Faults of the version files and packages, for tests and the simulator's input:
  // every version file answers `status` with its standard reason phrase (0: none);
  void failVersionFiles(int status);
  // every version file answers a body that is not JSON;
  void setVersionFilesNotJson(bool on);
  // version files give each package an MD5 that does not match it;
  void setWrongMd5(bool on);
  // every package published so far is cut after `bytes` bytes (the connection closes).
  void cutPackagesAfter(size_t bytes);

 protected:
  void registerRoutes() override;

 private:
  QString _root;
  std::mutex _dataMutex;
  std::map<std::string, std::string> _versions;  // product name -> body
  std::map<std::string, std::string> _packages;  // url path -> file on disk
  int _versionStatus = 0;
  bool _versionNotJson = false;
  bool _wrongMd5 = false;
};
