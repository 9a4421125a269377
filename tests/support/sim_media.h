#pragma once

#include "sim/media_generator.h"
#include "sim/sim_file_server.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <exception>
#include <memory>

// A generated media folder served by the simulator's file service on loopback.
class SimMedia {
 public:
  explicit SimMedia(const MediaSetPlan& plan = {});

  QString root() const { return _dir.path() + QStringLiteral("/media"); }
  QString picturesDir() const { return root() + QStringLiteral("/Pictures"); }
  QString videosDir() const { return root() + QStringLiteral("/Videos"); }
  QString rootUrl() const { return QString::fromStdString(_server->rootUrl()); }
  SimFileServer& server() { return *_server; }
  bool started() const { return _server->port() != 0; }

 private:
  QTemporaryDir _dir;
  std::unique_ptr<SimFileServer> _server;
};

// The bytes of a file; empty when it cannot be read.
QByteArray fileBytes(const QString& path);
// Every file below `root`, as paths relative to it, sorted.
QStringList filesBelow(const QString& root);
// The text of a failure (the BusinessError's message, or what()).
QString failureText(const std::exception_ptr& error);
