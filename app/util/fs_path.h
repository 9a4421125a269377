#pragma once

#include <QFile>
#include <QString>

#include <filesystem>

// A path for the standard library's file functions. On Windows it is made from the UTF-16 text
// (a narrow string is read there in the ANSI code page, which mangles every name outside it),
// elsewhere from the local 8-bit form the file system uses.
inline std::filesystem::path toFsPath(const QString& path) {
#ifdef _WIN32
  return std::filesystem::path(path.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}
