/*
 * Fills a temporary folder with generated media before a file server starts on it, and gives tests
 * helpers to read and list files.
 */
#include "support/sim_media.h"

#include "repository/business_error.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

SimMedia::SimMedia(const MediaSetPlan& plan) {
  MediaGenerator::generate(root(), plan);
  _server = std::make_unique<SimFileServer>(root());
  _server->start("127.0.0.1", 0);
}

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList filesBelow(const QString& root) {
  QStringList files;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  const QDir base(root);
  while (it.hasNext()) files << base.relativeFilePath(it.next());
  // Directory order is unspecified; sorting lets two listings be compared directly.
  files.sort();
  return files;
}

QString failureText(const std::exception_ptr& error) {
  return convertHttpError(error);
}
