#pragma once

#include "model/reset_password_result.h"

// The outcome of a Wi-Fi password reset ("wlancfg" / "reset_pwd").
struct UpdateResetPasswordResult {
  ResetPasswordResult resetPasswordResult;

  bool operator==(const UpdateResetPasswordResult&) const = default;
};
