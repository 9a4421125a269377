#include "model/pc_firmware_update_cmd.h"

using namespace message_json;

Json PCFirmwareUpdateCmd::toJson() const {
  Json j = Json::object();
  j["cmd"] = text(cmd);
  j["dev"] = text(dev);
  j["nver"] = text(nver);
  j["bin"] = text(bin);
  j["md5"] = text(md5);
  j["url"] = text(url);
  return j;
}
