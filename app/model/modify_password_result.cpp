#include "model/modify_password_result.h"

using namespace message_json;

ModifyPasswordResult ModifyPasswordResult::fromJson(const Json& json) {
  requireObject(json, "password report");
  return ModifyPasswordResult{.cmd = readNullableText(json, "cmd"),
                              .op = readNullableText(json, "op"),
                              .status = readNullableText(json, "status")};
}

Json ModifyPasswordResult::toJson() const {
  Json j = Json::object();
  j["cmd"] = nullableText(cmd);
  j["op"] = nullableText(op);
  j["status"] = nullableText(status);
  return j;
}
