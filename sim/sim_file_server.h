#pragma once

#include "sim/sim_http_server.h"

#include <QString>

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

  // The answer older firmware gives for a video folder holding files above 2 GB.
  void failVideoListingWithFirmwareText(const std::string& folder);

 protected:
  void registerRoutes() override;

 private:
  void handle(const httplib::Request& req, httplib::Response& res);

  QString _root;
  std::mutex _mediaMutex;  // listings and deletes see a consistent folder
};
