#pragma once

#include "home/bloc/home_event.h"
#include "util/bloc.h"

// The home shell's state: the selected tab and the telescope's latest reports.
class HomeBloc final : public Bloc<HomeState, HomeEvent> {
  Q_OBJECT
 public:
  explicit HomeBloc(QObject* parent = nullptr);

 protected:
  void onEvent(const HomeEvent& event) override;
};
