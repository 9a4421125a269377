#pragma once

#include "model/wlan_password_result.h"

// The answer to the Wi-Fi password reset ("wlancfg" / "reset_pwd").
using ResetPasswordResult = WlanPasswordResult<struct ResetPasswordOp>;
