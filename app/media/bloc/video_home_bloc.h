#pragma once

#include "media/bloc/video_home_event.h"
#include "media/bloc/video_home_state.h"
#include "util/bloc.h"

// The videos home's bar: back-button visibility, and taps on Back and refresh turned into pulses
// (tap, then at once none) that the video folders view reacts to once per tap.
class VideoHomeBloc final : public Bloc<VideoHomeState, VideoHomeEvent> {
  Q_OBJECT
 public:
  explicit VideoHomeBloc(QObject* parent = nullptr);

 protected:
  void onEvent(const VideoHomeEvent& event) override;
};
