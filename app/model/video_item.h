#pragma once

#include "model/json_record.h"

// One video of a video folder. `url` is the file name inside the folder. All three keys are
// required in a listing.
struct VideoItem {
  QString url;
  qint64 size = 0;
  QString mtime;

  // Fails (MessageFormatError) when a key is missing, null or of the wrong kind.
  TELVANE_RECORD(VideoItem);
};
