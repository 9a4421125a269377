#pragma once

enum class VideoHomeBackTapStatus { none, tap };
enum class VideoHomeRefreshTapStatus { none, tap };

// The videos home's bar: whether "Back" shows, and the one-shot tap signals.
struct VideoHomeState {
  bool isBackVisible = false;
  VideoHomeBackTapStatus backTapStatus = VideoHomeBackTapStatus::none;
  VideoHomeRefreshTapStatus refreshTapStatus = VideoHomeRefreshTapStatus::none;

  bool operator==(const VideoHomeState&) const = default;
};
