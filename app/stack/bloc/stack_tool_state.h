#pragma once

#include "model/album_item.h"
#include "stack_engine.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <variant>

// Where the tool is: choosing what to stack, copying an album's RAW pictures to this PC,
// stacking, and how it ended.
enum class StackPhase { choosing, listingAlbum, copying, stacking, done, failed, cancelled };

enum class StackAlbumsStatus { initial, unavailable, loading, loaded, failed };

enum class StackSaveStatus { idle, saving, saved, failed };

enum class StackFileFormat { fits, tiff };

// The stage of the engine as the progress view shows it.
struct StackRunProgress {
  stack::Stage stage = stack::Stage::reading;
  int done = 0;
  int total = 0;
  QString file;  // the frame just finished
  bool operator==(const StackRunProgress&) const = default;
};

struct StackCopyProgress {
  qint64 bytesDone = 0;
  qint64 bytesTotal = 0;
  QString file;  // the file that reported last
  bool operator==(const StackCopyProgress&) const = default;
};

struct StackToolState {
  // The albums the picker offers (unavailable: no telescope to list them from).
  StackAlbumsStatus albumsStatus = StackAlbumsStatus::initial;
  QList<AlbumItem> albums;
  QString albumsError;

  StackPhase phase = StackPhase::choosing;
  QString album;       // the album being stacked; empty for files of this PC
  QString folder;      // where the frames are on this PC (for an album: where they were copied)
  QStringList inputs;  // the frames handed to the engine
  StackCopyProgress copy;
  QStringList copyFailures;  // one sentence per file that could not be copied
  StackRunProgress run;
  bool cancelling = false;
  QString error;  // failed: what happened and what to do, in one or two sentences

  // The engine's result once stacked (shared: it holds the stack's pixels).
  std::shared_ptr<const stack::StackResult> result;

  StackSaveStatus saveStatus = StackSaveStatus::idle;
  QString savedPath;
  QString saveError;

  bool busy() const {
    return phase == StackPhase::listingAlbum || phase == StackPhase::copying ||
           phase == StackPhase::stacking;
  }
  bool operator==(const StackToolState&) const = default;
};

struct StackAlbumsRequested {};
// Copies the album's RAW pictures to this PC (skipping those already there), then stacks them.
struct StackAlbumChosen {
  AlbumItem album;
};
// Stacks files of this PC.
struct StackFilesChosen {
  QStringList paths;
};
struct StackCancelRequested {};
// Writes the stack to `path` as `format`.
struct StackSaveRequested {
  QString path;
  StackFileFormat format = StackFileFormat::fits;
};
// Back to choosing (not while busy).
struct StackStartOver {};

using StackToolEvent = std::variant<StackAlbumsRequested, StackAlbumChosen, StackFilesChosen,
                                    StackCancelRequested, StackSaveRequested, StackStartOver>;
