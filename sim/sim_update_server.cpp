#include "sim/sim_update_server.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <stdexcept>

SimUpdateServer::SimUpdateServer(QString packagesRoot) : _root(std::move(packagesRoot)) {}

SimUpdateServer::~SimUpdateServer() {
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

void SimUpdateServer::registerRoutes() {
  server().Get(R"(/ver_(.*))", [this](const httplib::Request& req, httplib::Response& res) {
    std::string body;
    {
      std::lock_guard lock(_dataMutex);
      const auto it = _versions.find(req.matches[1].str());
      if (it == _versions.end()) {
        res.status = 404;
        return;
      }
      body = it->second;
    }
    res.set_content(body, faultFor(req) && faultFor(req)->withoutCharset
                              ? "application/json"
                              : "application/json; charset=utf-8");
  });
  server().Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    std::string file;
    {
      std::lock_guard lock(_dataMutex);
      const auto it = _packages.find(req.path);
      if (it != _packages.end()) file = it->second;
    }
    if (file.empty() || !serveFile(req, res, file, "application/octet-stream")) res.status = 404;
  });
}
