#include "model/reset_password_result.h"

using namespace message_json;

ResetPasswordResult ResetPasswordResult::fromJson(const Json& json) {
  requireObject(json, "password report");
  return ResetPasswordResult{.cmd = readNullableText(json, "cmd"),
                             .op = readNullableText(json, "op"),
                             .status = readNullableText(json, "status")};
}

Json ResetPasswordResult::toJson() const {
  Json j = Json::object();
  j["cmd"] = nullableText(cmd);
  j["op"] = nullableText(op);
  j["status"] = nullableText(status);
  return j;
}
