#include "model/reset_password_cmd.h"

using namespace message_json;

Json ResetPasswordCmd::toJson() const {
  Json j = Json::object();
  j["cmd"] = text(cmd);
  j["op"] = text(op);
  return j;
}
