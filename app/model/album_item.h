#pragma once

#include "model/json_record.h"

// One album of pictures on the telescope. Two albums are equal when their names are.
struct AlbumItem {
  QString name;

  // An element of the "albums" list: its text form (the number 5 gives "5").
  TELVANE_RECORD(AlbumItem);
};
