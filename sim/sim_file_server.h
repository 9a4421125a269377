#pragma once

#include "sim/sim_http_server.h"

#include <QByteArray>
#include <QString>
#include <QTimeZone>

#include <mutex>
#include <vector>

// The telescope's file service, "/fm.cgi", over a media folder laid out as MediaGenerator
// writes it. Listings come in directory order (the client sorts); files are streamed; deletes and
// "onekey_clear" change the folder. Names that are not exactly one path component are refused, so
// nothing outside the media folder is ever read or deleted.
class SimFileServer : public SimHttpServer {
 public:
  static constexpr const char* kFirmwareErrorText =
      "Error\xEF\xBC\x9AValue too large for defined data type";  // full-width colon

  explicit SimFileServer(QString mediaRoot);
  ~SimFileServer() override;

  const QString& mediaRoot() const { return _root; }
  std::string rootUrl() const { return baseUrl() + "/fm.cgi"; }

  // A file that changed on the telescope: its last byte is flipped and its modification time moves
  // on by two seconds, its size stays. `relativePath` is below the media folder, "/"-separated
  // ("Pictures/Album 1/IMG_0001.jpeg"). False when there is no such file.
  bool changeFile(const QString& relativePath);

  // A file replaced on the telescope under the same name: new bytes (16 more), a time a minute
  // later, and for a ".jpeg" picture a new ".raw" companion too. False when there is no such
  // file.
  bool replaceFile(const QString& relativePath);

  // Every file a delete removed, with its bytes at that moment ("Pictures/Album 1/X.jpeg").
  struct Deleted {
    QString path;
    QByteArray bytes;
  };
  std::vector<Deleted> deletedFiles() const;

  // The answer older firmware gives for a video folder holding files above 2 GB.
  void failVideoListingWithFirmwareText(const std::string& folder);

 protected:
  void registerRoutes() override;

 private:
  void handle(const httplib::Request& req, httplib::Response& res);

  QString _root;
  // The telescope's clock: listings give times in the zone the server started in, whatever
  // zone this process moves to later.
  QTimeZone _zone;
  bool removeFile(const QString& path);  // with _mediaMutex held

  mutable std::mutex _mediaMutex;  // listings and deletes see a consistent folder
  std::vector<Deleted> _deleted;   // with _mediaMutex
};
