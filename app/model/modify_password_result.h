#pragma once

#include "model/wlan_password_result.h"

// The answer to the Wi-Fi password change ("wlancfg" / "modi_pwd").
using ModifyPasswordResult = WlanPasswordResult<struct ModifyPasswordOp>;
