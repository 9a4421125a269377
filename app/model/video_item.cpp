#include "model/video_item.h"

#include "model/record_fields.h"

using record_fields::field;
using record_fields::Rule;

// The keys in the order of the JSON form.
constexpr auto kVideoItemFields = std::tuple{field("url", &VideoItem::url, Rule::required),
                                             field("size", &VideoItem::size, Rule::required),
                                             field("mtime", &VideoItem::mtime, Rule::required)};

TELVANE_RECORD_JSON(VideoItem, "video", kVideoItemFields)
