#pragma once

#include "model/modify_password_result.h"

// The outcome of a Wi-Fi password change ("wlancfg" / "modi_pwd").
struct UpdateModifyPasswordResult {
  ModifyPasswordResult modifyPasswordResult;

  bool operator==(const UpdateModifyPasswordResult&) const = default;
};
