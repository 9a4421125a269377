/*
 * Writes header events into the state; visibility is a single plain write, while a tap is written
 * and then taken back within the same event.
 */
#include "media/bloc/home_image_bloc.h"

#include "util/overloaded.h"

HomeImageBloc::HomeImageBloc(QObject* parent)
    : Bloc(QStringLiteral("HomeImageBloc"), HomeImageState{}, parent) {}

void HomeImageBloc::onEvent(const HomeImageEvent& event) {
  std::visit(
      Overloaded{
          [this](const HomeImageBackVisibilityChanged& e) {
            update([&](HomeImageState& s) { s.isBackBtnVisible = e.visible; });
          },
          [this](const HomeImageBackTapStatusChanged& e) {
            update([&](HomeImageState& s) { s.backTapStatus = e.status; });
            // The reset has to be an update of its own: merged with the one before, the state
            // would go from initial to initial and no tap would show.
            update([](HomeImageState& s) { s.backTapStatus = HomeImageBackTapStatus::initial; });
          },
          [this](const HomeImageRefreshTapStatusChanged& e) {
            update([&](HomeImageState& s) { s.refreshTapStatus = e.status; });
            update(
                [](HomeImageState& s) { s.refreshTapStatus = HomeImageRefreshTapStatus::initial; });
          },
      },
      event);
}
