/*
 * Maps a telescope report to a structure and back through one key table, whose order is also the
 * order of the written JSON. Six entries reach into the inner identity record, so those keys stay
 * at the top level of the JSON although the structure nests them. An absent or null text key
 * leaves its member at the default.
 */
#include "model/cmd_telescope.h"

#include "model/record_fields.h"

using record_fields::field;

// The keys in the order of the JSON form.
constexpr auto kCmdTelescopeFields =
    std::tuple{field("cmd", &CmdTele::cmd),
               field("sta_sys_battery", &CmdTele::staSysBattery),
               field("sta_storage", &CmdTele::staStorage),
               field("DEVICE_NAME", &CmdTele::identity, &StatusInfo::deviceName),
               field("CAMERA_NAME", &CmdTele::identity, &StatusInfo::cameraName),
               field("MOTOR_NAME", &CmdTele::identity, &StatusInfo::motorName),
               field("FIRMWARE_VER", &CmdTele::identity, &StatusInfo::firmwareVer),
               field("MOTOR_VER", &CmdTele::identity, &StatusInfo::motorVer),
               field("SN", &CmdTele::identity, &StatusInfo::sn),
               field("sta_wifi_link_quality", &CmdTele::staWifiLinkQuality),
               field("sta_motor", &CmdTele::staMotor),
               field("SNAP", &CmdTele::snap),
               field("resolution_record", &CmdTele::resolutionRecord),
               field("status", &CmdTele::status),
               field("progress_bar", &CmdTele::progressBar),
               field("snaped_cnt", &CmdTele::snapedCnt),
               field("live_url", &CmdTele::liveUrl),
               field("ret", &CmdTele::ret),
               field("mode", &CmdTele::mode),
               field("op", &CmdTele::op)};

// An unset "mode" or "op" is written as null, because their entries do not use
// Rule::omitWhenAbsent.
TELVANE_RECORD_JSON(CmdTele, "report", kCmdTelescopeFields)
