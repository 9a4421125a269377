#include "model/modify_password_cmd.h"

using namespace message_json;

Json ModifyPasswordCmd::toJson() const {
  Json j = Json::object();
  j["cmd"] = text(cmd);
  j["op"] = text(op);
  j["passwd"] = text(passwd);
  return j;
}
