#pragma once

#include <QString>
#include <QtGlobal>

// What a finished copy (or conversion) put on this PC, for its ending message: how many main
// files (pictures or videos) and companions (RAWs) are there now, their size, and the folder
// that holds them. Plain data, so the state machines can carry it to the kit's dialogs.
struct CopyTotals {
  enum class Kind { pictures, videos, files };
  Kind kind = Kind::pictures;
  int files = 0;         // main files copied or already there
  int companions = 0;    // RAW companions copied or already there
  int alreadyThere = 0;  // of the files and companions: already on this PC, not fetched
  int failed = 0;
  qint64 bytes = 0;  // size of the copies of all of them
  QString folder;    // the folder that holds them all (their nearest common folder)

  bool any() const { return files + companions > 0; }
  bool operator==(const CopyTotals&) const = default;
};

// The nearest folder holding both `folder` (may be empty) and the file at `path`.
QString commonFolder(const QString& folder, const QString& path);
