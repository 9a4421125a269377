#include "model/power_off_cmd.h"

using namespace message_json;

Json PowerOffCmd::toJson() const {
  Json j = Json::object();
  j["cmd"] = text(cmd);
  j["opt"] = text(opt);
  return j;
}
