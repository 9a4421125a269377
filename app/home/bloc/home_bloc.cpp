/*
 * Maps each home event to at most one field change of HomeState, where a new report replaces the
 * one before.
 */
#include "home/bloc/home_bloc.h"

#include "util/overloaded.h"

HomeBloc::HomeBloc(QObject* parent) : Bloc(QStringLiteral("HomeBloc"), HomeState{}, parent) {}

void HomeBloc::onEvent(const HomeEvent& event) {
  // std::visit needs a handler for every alternative of HomeEvent, so an event type added without
  // one fails to compile.
  std::visit(Overloaded{
                 [](const HomeSubscriptionRequested&) {},
                 [this](const HomeTabChanged& e) { update([&](HomeState& s) { s.tab = e.tab; }); },
                 [this](const HomeUpdateMobileInfo& e) {
                   update([&](HomeState& s) { s.mobileInfo = e.mobileInfo; });
                 },
                 [this](const HomeUpdateStatusInfo& e) {
                   update([&](HomeState& s) { s.statusInfo = e.statusInfo; });
                 },
             },
             event);
}
