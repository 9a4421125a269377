#include "model/image_item.h"

#include "model/record_fields.h"

using record_fields::field;

// The keys in the order of the JSON form.
constexpr auto kImageItemFields =
    std::tuple{field("url", &ImageItem::url), field("size", &ImageItem::size),
               field("mtime", &ImageItem::mtime), field("exif_list", &ImageItem::exifList)};

TELVANE_RECORD_JSON(ImageItem, "picture", kImageItemFields)
