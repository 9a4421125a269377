#include "model/mobile_info.h"

#include "model/record_fields.h"

using record_fields::field;

// The keys in the order of the JSON form.
constexpr auto kMobileInfoFields =
    std::tuple{field("sta_sys_battery", &MobileInfo::staSysBattery),
               field("sta_storage", &MobileInfo::staStorage),
               field("sta_wifi_link_quality", &MobileInfo::staWifiLinkQuality),
               field("sta_motor", &MobileInfo::staMotor)};

TELVANE_RECORD_JSON(MobileInfo, "status report", kMobileInfoFields)
