/*
 * Turns a text frame from the telescope into a typed event in two steps. decodeFrame parses the
 * text into a CmdTele; eventFor then searches a fixed table by cmd, and for "wlancfg" also by op,
 * and lets the matching row build the event.
 */
#include "network/cmd_dispatch.h"

#include <cstring>

namespace {

struct Route {
  const char* cmd;
  const char* op;  // nullptr: any "op"
  // The lambdas must stay free of captures, or they no longer convert to this plain function
  // pointer.
  CmdReportEvent (*build)(const Json& envelope);
};

// First matching row wins.
const Route kRoutes[] = {
    {"get_status", nullptr,
     [](const Json& j) -> CmdReportEvent { return UpdateMobileInfo{MobileInfo::fromJson(j)}; }},
    {"get_dev_info", nullptr,
     [](const Json& j) -> CmdReportEvent { return UpdateStatusInfo{StatusInfo::fromJson(j)}; }},
    {"pc_firmware_up", nullptr,
     [](const Json& j) -> CmdReportEvent {
       return UpdatePCFirmwareUpdateInfo{PCFirmwareUpdateInfo::fromJson(j)};
     }},
    {"poweroff", nullptr,
     [](const Json& j) -> CmdReportEvent { return UpdatePowerOffInfo{PowerOffInfo::fromJson(j)}; }},
    {"wifi_freq_get", nullptr,
     [](const Json& j) -> CmdReportEvent { return UpdateWifiFreq{WifiFreqInfo::fromJson(j)}; }},
    {"wifi_freq_set", nullptr,
     [](const Json& j) -> CmdReportEvent {
       return UpdateWifiFreqSetResult{WifiFreqSetResult::fromJson(j)};
     }},
    {"wlancfg", "modi_pwd",
     [](const Json& j) -> CmdReportEvent {
       return UpdateModifyPasswordResult{ModifyPasswordResult::fromJson(j)};
     }},
    {"wlancfg", "reset_pwd",
     [](const Json& j) -> CmdReportEvent {
       return UpdateResetPasswordResult{ResetPasswordResult::fromJson(j)};
     }},
};

}  // namespace

CmdTele CmdDispatch::decodeFrame(const QString& text) {
  return CmdTele::fromJson(message_json::parse(text));
}

std::optional<CmdReportEvent> CmdDispatch::eventFor(const CmdTele& report) {
  for (const Route& r : kRoutes) {
    if (report.cmd != QLatin1String(r.cmd)) continue;
    // A "wlancfg" report with op "reset_pwd" passes over the "modi_pwd" row and matches the next
    // one; without an op it matches neither.
    if (r.op && (!report.op || *report.op != QLatin1String(r.op))) continue;
    // The event's type reads the report's JSON form, so it sees only what CmdTele::toJson writes.
    // An exception from fromJson passes through to handleFrame, which drops the frame.
    return r.build(report.toJson());
  }
  // An unknown command is no error: handleFrame fires no event but still emits reportReceived.
  return std::nullopt;
}
