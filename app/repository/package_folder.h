#pragma once

#include <QString>

// The folder that holds downloaded firmware packages, one folder per product name below it. It
// belongs to the user alone: on Linux the user's cache location ("<cache>/firmware", never the
// shared temporary folder, where another local user could plant or swap a package), on Windows
// the per-user temporary folder + "/Telvane". The records in "upgradeInfoList" hold absolute
// paths, so records written before the folder moved keep pointing at their files.
class PackageFolder {
 public:
  static QString path();

  // Creates the folder if needed and makes sure only its owner can use it: a folder that is a
  // symbolic link, not a folder, or owned by another user is refused; wider permissions are
  // narrowed to the owner's. False with the reason in `error` when the folder cannot be used.
  static bool prepare(QString* error);
};
