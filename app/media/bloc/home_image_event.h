/*
 * Carries the header's inputs as comparable values, joined in one variant, so std::visit does not
 * compile until each alternative has a handler.
 */
#pragma once

#include "media/bloc/home_image_state.h"

#include <variant>

struct HomeImageBackVisibilityChanged {
  bool visible = false;
  bool operator==(const HomeImageBackVisibilityChanged&) const = default;
};
struct HomeImageBackTapStatusChanged {
  /* An event built without arguments already means a press; the handler sets initial again itself. */
  HomeImageBackTapStatus status = HomeImageBackTapStatus::tap;
  bool operator==(const HomeImageBackTapStatusChanged&) const = default;
};
struct HomeImageRefreshTapStatusChanged {
  HomeImageRefreshTapStatus status = HomeImageRefreshTapStatus::tap;
  bool operator==(const HomeImageRefreshTapStatusChanged&) const = default;
};

using HomeImageEvent = std::variant<HomeImageBackVisibilityChanged, HomeImageBackTapStatusChanged,
                                    HomeImageRefreshTapStatusChanged>;
