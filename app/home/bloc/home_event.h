/*
 * The inputs of the home state machine: plain values gathered in one variant, which
 * HomeBloc::onEvent() visits. The subscription event carries nothing and changes no state; the
 * others each carry the new value of one field.
 */
#pragma once

#include "home/bloc/home_state.h"

#include <variant>

struct HomeSubscriptionRequested {
  bool operator==(const HomeSubscriptionRequested&) const = default;
};
struct HomeTabChanged {
  HomeTab tab = HomeTab::image;
  bool operator==(const HomeTabChanged&) const = default;
};
struct HomeUpdateMobileInfo {
  MobileInfo mobileInfo;
  bool operator==(const HomeUpdateMobileInfo&) const = default;
};
struct HomeUpdateStatusInfo {
  StatusInfo statusInfo;
  bool operator==(const HomeUpdateStatusInfo&) const = default;
};

using HomeEvent = std::variant<HomeSubscriptionRequested, HomeTabChanged, HomeUpdateMobileInfo,
                               HomeUpdateStatusInfo>;
