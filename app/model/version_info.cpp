#include "model/version_info.h"

#include "model/json_text.h"

namespace {
using nlohmann::ordered_json;

const ordered_json* present(const ordered_json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

std::optional<QString> optText(const ordered_json& object, const char* key) {
  if (const auto* v = present(object, key)) return json_text::fromUtf8(v->get<std::string>());
  return std::nullopt;
}

void put(ordered_json& object, const char* key, const std::optional<QString>& value) {
  if (value) object[key] = json_text::utf8(*value);
}
}  // namespace

MAINVER MAINVER::fromJson(const ordered_json& object) {
  (void)object.get_ref<const ordered_json::object_t&>();  // a package must be an object
  MAINVER m{.VER = optText(object, "VER"),
            .MD5 = optText(object, "MD5"),
            .URL = optText(object, "URL"),
            .UTC = optText(object, "UTC")};
  if (const auto* v = present(object, "SIZE")) m.SIZE = v->get<qint64>();
  return m;
}

ordered_json MAINVER::toJson() const {
  ordered_json o = ordered_json::object();
  put(o, "VER", VER);
  if (SIZE) o["SIZE"] = *SIZE;
  put(o, "MD5", MD5);
  put(o, "URL", URL);
  put(o, "UTC", UTC);
  return o;
}

VersionInfo VersionInfo::fromJson(const ordered_json& object) {
  VersionInfo v{.CAMERA_NAME = optText(object, "CAMERA_NAME"),
                .MOTOR_NAME = optText(object, "MOTOR_NAME")};
  if (const auto* m = present(object, "MAIN_VER")) v.MAIN_VER = MAINVER::fromJson(*m);
  if (const auto* m = present(object, "MCU_VER")) v.MCU_VER = MAINVER::fromJson(*m);
  if (const auto* f = present(object, "NEW_FEATURE")) {
    QStringList lines;
    for (const auto& line : f->get_ref<const ordered_json::array_t&>())
      lines << json_text::fromUtf8(line.get<std::string>());
    v.NEW_FEATURE = lines;
  }
  return v;
}

ordered_json VersionInfo::toJson() const {
  ordered_json o = ordered_json::object();
  put(o, "CAMERA_NAME", CAMERA_NAME);
  put(o, "MOTOR_NAME", MOTOR_NAME);
  if (MAIN_VER) o["MAIN_VER"] = MAIN_VER->toJson();
  if (MCU_VER) o["MCU_VER"] = MCU_VER->toJson();
  if (NEW_FEATURE) {
    ordered_json lines = ordered_json::array();
    for (const auto& l : *NEW_FEATURE) lines.push_back(json_text::utf8(l));
    o["NEW_FEATURE"] = lines;
  }
  return o;
}
