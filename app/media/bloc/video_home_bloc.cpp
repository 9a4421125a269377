/*
 * Writes the videos bar's events into the state; visibility is stored as given, and a tap becomes
 * two updates in a row, so the state is back at none when the event is done.
 */
#include "media/bloc/video_home_bloc.h"

#include "util/overloaded.h"

VideoHomeBloc::VideoHomeBloc(QObject* parent)
    : Bloc(QStringLiteral("VideoHomeBloc"), VideoHomeState{}, parent) {}

void VideoHomeBloc::onEvent(const VideoHomeEvent& event) {
  std::visit(
      Overloaded{
          [this](const VideoHomeBackVisibilityChanged& e) {
            update([&](VideoHomeState& s) { s.isBackVisible = e.visible; });
          },
          [this](const VideoHomeBackTapStatusChanged&) {
            update([](VideoHomeState& s) { s.backTapStatus = VideoHomeBackTapStatus::tap; });
            // Without this step the state would stay at tap, and the next press would write the
            // same value again with no change to notice.
            update([](VideoHomeState& s) { s.backTapStatus = VideoHomeBackTapStatus::none; });
          },
          [this](const VideoHomeRefreshTapStatusChanged&) {
            update([](VideoHomeState& s) { s.refreshTapStatus = VideoHomeRefreshTapStatus::tap; });
            update([](VideoHomeState& s) { s.refreshTapStatus = VideoHomeRefreshTapStatus::none; });
          },
      },
      event);
}
