/*
 * Carries the inputs of the videos bar as comparable values in one variant.
 */
#pragma once

#include <variant>

struct VideoHomeBackVisibilityChanged {
  bool visible = false;
  bool operator==(const VideoHomeBackVisibilityChanged&) const = default;
};
/* Needs no status field, since the handler writes both tap and none itself. */
struct VideoHomeBackTapStatusChanged {
  bool operator==(const VideoHomeBackTapStatusChanged&) const = default;
};
struct VideoHomeRefreshTapStatusChanged {
  bool operator==(const VideoHomeRefreshTapStatusChanged&) const = default;
};

using VideoHomeEvent = std::variant<VideoHomeBackVisibilityChanged, VideoHomeBackTapStatusChanged,
                                    VideoHomeRefreshTapStatusChanged>;
