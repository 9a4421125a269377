#pragma once

#include "media/bloc/home_image_event.h"
#include "util/bloc.h"

// The pictures home's header: back-button visibility, and taps on Back and refresh turned into
// pulses (tap, then at once initial) that the albums view reacts to once per tap.
class HomeImageBloc final : public Bloc<HomeImageState, HomeImageEvent> {
  Q_OBJECT
 public:
  explicit HomeImageBloc(QObject* parent = nullptr);

 protected:
  void onEvent(const HomeImageEvent& event) override;
};
