#pragma once

enum class HomeImageBackTapStatus { initial, tap };
enum class HomeImageRefreshTapStatus { initial, tap };

// The pictures home's header: whether "Back" shows, and the one-shot tap signals.
struct HomeImageState {
  bool isBackBtnVisible = false;
  HomeImageBackTapStatus backTapStatus = HomeImageBackTapStatus::initial;
  HomeImageRefreshTapStatus refreshTapStatus = HomeImageRefreshTapStatus::initial;

  bool operator==(const HomeImageState&) const = default;
};
