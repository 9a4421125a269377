#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>

// One video folder on the telescope. Two folders are equal when their names are.
struct VideoFolderItem {
  QString name;

  bool operator==(const VideoFolderItem&) const = default;

  // An element of the "folders" list: its text form.
  static VideoFolderItem fromJson(const nlohmann::ordered_json& element);
  nlohmann::ordered_json toJson() const;
};
