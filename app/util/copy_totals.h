#pragma once

#include <QString>
#include <QtGlobal>

// What a finished copy, export or conversion put on this PC, for its ending message: how many
// pictures, RAWs and videos are there now (copied or already there), their size, and the folder
// that holds them. Plain data, so the state machines can carry it to the kit's dialogs.
struct CopyTotals {
  int pictures = 0;
  int raws = 0;  // RAW companions of pictures
  int videos = 0;
  int alreadyThere = 0;  // of them: already on this PC, not fetched
  int failed = 0;
  qint64 bytes = 0;  // size of the copies of all of them
  QString folder;    // the folder that holds them all (their nearest common folder)

  bool any() const { return pictures + raws + videos > 0; }
  // Adds `file` (of `bytes`) found at `path`.
  void add(int CopyTotals::*kind, const QString& path, qint64 size, bool wasThere);
  CopyTotals& operator+=(const CopyTotals& other);
  bool operator==(const CopyTotals&) const = default;
};

// The nearest folder holding both `folder` (may be empty) and the file or folder `path`'s parent.
QString commonFolder(const QString& folder, const QString& path);
