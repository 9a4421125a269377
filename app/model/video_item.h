#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>

// One video of a video folder. `url` is the file name inside the folder. All three keys are
// required in a listing.
struct VideoItem {
  QString url;
  qint64 size = 0;
  QString mtime;

  bool operator==(const VideoItem&) const = default;

  // Fails (MessageFormatError) when a key is missing, null or of the wrong kind.
  static VideoItem fromJson(const nlohmann::ordered_json& object);
  nlohmann::ordered_json toJson() const;
};
