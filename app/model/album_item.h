#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>

// One album of pictures on the telescope. Two albums are equal when their names are.
struct AlbumItem {
  QString name;

  bool operator==(const AlbumItem&) const = default;

  // An element of the "albums" list: its text form (the number 5 gives "5").
  static AlbumItem fromJson(const nlohmann::ordered_json& element);
  nlohmann::ordered_json toJson() const;
};
