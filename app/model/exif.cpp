#include "model/exif.h"

#include "model/record_fields.h"

using record_fields::field;
using record_fields::Rule;

// The keys in the order of the JSON form.
constexpr auto kExifFields = std::tuple{field("exif_type", &Exif::exifType, Rule::required),
                                        field("exif_val", &Exif::exifVal, Rule::anyValue)};

TELVANE_RECORD_JSON(Exif, "EXIF line", kExifFields)
