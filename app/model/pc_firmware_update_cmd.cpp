/*
 * Maps the upgrade command's six text keys both ways. Reading starts from a default record, so an
 * absent "cmd" keeps "pc_firmware_up" while the other absent keys stay empty.
 */
#include "model/pc_firmware_update_cmd.h"

#include "model/record_fields.h"

using record_fields::field;

// The keys in the order of the JSON form.
constexpr auto kPcFirmwareUpdateCmdFields =
    std::tuple{field("cmd", &PCFirmwareUpdateCmd::cmd),   field("dev", &PCFirmwareUpdateCmd::dev),
               field("nver", &PCFirmwareUpdateCmd::nver), field("bin", &PCFirmwareUpdateCmd::bin),
               field("md5", &PCFirmwareUpdateCmd::md5),   field("url", &PCFirmwareUpdateCmd::url)};

TELVANE_RECORD_JSON(PCFirmwareUpdateCmd, "upgrade command", kPcFirmwareUpdateCmdFields)
