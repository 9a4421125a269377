#pragma once

#include "event/update_mobile_info.h"
#include "event/update_modify_password_result.h"
#include "event/update_pc_firmware_update_info.h"
#include "event/update_power_off_info.h"
#include "event/update_reset_password_result.h"
#include "event/update_status_info.h"
#include "event/update_wifi_freq.h"
#include "event/update_wifi_freq_set_result.h"
#include "model/cmd_telescope.h"

#include <QString>

#include <optional>
#include <variant>

// Every event a report of the telescope can become.
using CmdReportEvent = std::variant<UpdateMobileInfo, UpdateStatusInfo, UpdatePCFirmwareUpdateInfo,
                                    UpdatePowerOffInfo, UpdateWifiFreq, UpdateWifiFreqSetResult,
                                    UpdateModifyPasswordResult, UpdateResetPasswordResult>;

// Reading one incoming frame and choosing what it becomes. Pure: no I/O, no event loop.
class CmdDispatch {
 public:
  // One frame holds exactly one JSON object, with optional whitespace around it. Throws
  // MessageFormatError for anything else, or when a key has the wrong JSON type.
  static CmdTele decodeFrame(const QString& text);

  // The dispatch table: the event for the report's "cmd" (and "op" for "wlancfg"), built from
  // the envelope's JSON form; none for any other report. Comparisons are exact.
  static std::optional<CmdReportEvent> eventFor(const CmdTele& report);
};
