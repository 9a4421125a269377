#pragma once

#include "model/json_record.h"

// One video folder on the telescope. Two folders are equal when their names are.
struct VideoFolderItem {
  QString name;

  // An element of the "folders" list: its text form.
  TELVANE_RECORD(VideoFolderItem);
};
