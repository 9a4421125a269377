/*
 * Answers version files from memory and firmware packages from disk, with switches that make
 * either kind of answer go wrong. Publishing writes a package, records where it lies and puts its
 * description into a version file, which is how a client finds the package's URL. Setters and
 * request handlers share the maps and flags under _dataMutex.
 */
#include "sim/sim_update_server.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <stdexcept>
#include <utility>
#include <vector>

SimUpdateServer::SimUpdateServer(QString packagesRoot) : _root(std::move(packagesRoot)) {}

SimUpdateServer::~SimUpdateServer() {
  // The handlers use the maps and the mutex of this class, so serving has to end before those
  // members are destroyed; the base destructor would run too late.
  stop();
}

void SimUpdateServer::setVersionFile(const std::string& productName,
                                     const nlohmann::ordered_json& body) {
  std::lock_guard lock(_dataMutex);
  _versions[productName] = body.dump();
}

nlohmann::ordered_json SimUpdateServer::addPackage(const std::string& urlPath,
                                                   const QByteArray& content,
                                                   const std::string& version) {
  std::lock_guard lock(_dataMutex);
  QDir().mkpath(_root);
  const QString file = _root + QStringLiteral("/package_%1.bin").arg(_packages.size() + 1);
  QFile f(file);
  // A short write counts as a failure, and the throw comes before the map entry, so no URL leads
  // to an incomplete file.
  if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
    throw std::runtime_error("cannot write " + file.toStdString());
  _packages[urlPath] = file.toUtf8().toStdString();
  const QByteArray md5 = QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex();
  return {{"VER", version},
          {"SIZE", content.size()},
          {"MD5", md5.toStdString()},
          {"URL", urlPath},
          {"UTC", QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString()}};
}

void SimUpdateServer::publishRelease(const QString& cameraName, const QString& motorName,
                                     const QString& release) {
  const std::pair<QString, bool> parts[] = {{cameraName, true}, {motorName, false}};
  for (const auto& [product, camera] : parts) {
    if (product.isEmpty()) continue;
    QString name = product;
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    QByteArray content(camera ? (1 << 20) : (256 << 10), Qt::Uninitialized);
    // The bytes depend only on the index. i * 31 alone repeats every 256 bytes; the second term
    // grows by one every 4093 bytes and shifts the later blocks. Byte 4093 is 126883 + 1, kept as
    // its low 8 bits, 164.
    for (qsizetype i = 0; i < content.size(); ++i)
      content[i] = static_cast<char>(i * 31 + i / 4093);
    // No lock may be held here: addPackage and setVersionFile each take _dataMutex, which is not
    // recursive. The package comes first, so a version file never points to one that is not there
    // yet.
    const auto package =
        addPackage("/firmware/" + name.toStdString() + "_" + release.toStdString() + ".bin",
                   content, release.toStdString());
    const nlohmann::ordered_json version{
        {camera ? "CAMERA_NAME" : "MOTOR_NAME", product.toStdString()},
        {"MAIN_VER", package},
        {"NEW_FEATURE", {"Simulated release " + release.toStdString()}}};
    setVersionFile(name.toStdString(), version);
  }
}

void SimUpdateServer::failVersionFiles(int status) {
  std::lock_guard lock(_dataMutex);
  _versionStatus = status;
}

void SimUpdateServer::setVersionFilesNotJson(bool on) {
  std::lock_guard lock(_dataMutex);
  _versionNotJson = on;
}

void SimUpdateServer::setWrongMd5(bool on) {
  std::lock_guard lock(_dataMutex);
  _wrongMd5 = on;
}

void SimUpdateServer::cutPackagesAfter(size_t bytes) {
  std::vector<std::string> paths;
  {
    std::lock_guard lock(_dataMutex);
    for (const auto& [path, file] : _packages) paths.push_back(path);
  }
  for (const std::string& path : paths) addFault({.path = path, .cutAfter = bytes});
}

namespace {
// The version file with every package's MD5 replaced by one that matches nothing.
std::string withWrongMd5(const std::string& body) {
  // With exceptions turned off, a body that does not parse gives a discarded value, which is no
  // object, and is returned unchanged.
  auto json = nlohmann::ordered_json::parse(body, nullptr, false);
  if (!json.is_object()) return body;
  for (const char* key : {"MAIN_VER", "MCU_VER"})
    if (json.contains(key) && json[key].is_object()) json[key]["MD5"] = std::string(32, '0');
  return json.dump();
}
}  // namespace

void SimUpdateServer::registerRoutes() {
  // Handlers are tried in the order of registration, so this one has to come before the catch-all
  // below, whose pattern matches "/ver_" paths too.
  server().Get(R"(/ver_(.*))", [this](const httplib::Request& req, httplib::Response& res) {
    std::string body;
    {
      std::lock_guard lock(_dataMutex);
      // The faults rank in this order: status, not JSON, wrong MD5. The first two answer before
      // the lookup, so they hold for unknown products as well.
      if (_versionStatus != 0) {
        res.status = _versionStatus;
        res.set_content("{\"status\":\"fail\"}", "application/json; charset=utf-8");
        return;
      }
      if (_versionNotJson) {
        res.set_content("<html><body>Maintenance</body></html>", "text/html; charset=utf-8");
        return;
      }
      const auto it = _versions.find(req.matches[1].str());
      if (it == _versions.end()) {
        res.status = 404;
        return;
      }
      body = _wrongMd5 ? withWrongMd5(it->second) : it->second;
    }
    res.set_content(body, faultFor(req) && faultFor(req)->withoutCharset
                              ? "application/json"
                              : "application/json; charset=utf-8");
  });
  server().Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    std::string file;
    {
      // The lock covers only the lookup, so a long download does not block the setters. An unknown
      // path leaves the name empty and ends as 404.
      std::lock_guard lock(_dataMutex);
      const auto it = _packages.find(req.path);
      if (it != _packages.end()) file = it->second;
    }
    if (file.empty() || !serveFile(req, res, file, "application/octet-stream")) res.status = 404;
  });
}
