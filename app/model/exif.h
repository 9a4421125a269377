#pragma once

#include "model/json_record.h"

#include <nlohmann/json.hpp>

// One EXIF line of a picture: a label and a value of any JSON kind.
struct Exif {
  QString exifType;
  nlohmann::ordered_json exifVal;

  // Fails (MessageFormatError) when "exif_type" is missing or null, or not an object.
  TELVANE_RECORD(Exif);
};
