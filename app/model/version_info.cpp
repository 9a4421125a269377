/*
 * Converts the update server's version files to and from JSON through two key tables. The MAIN_VER
 * and MCU_VER rows of the second hold records that the first describes.
 */
#include "model/version_info.h"

#include "model/record_fields.h"

using record_fields::field;
constexpr auto kOptional = record_fields::Rule::omitWhenAbsent;

// The keys in the order of the JSON forms; a key that is absent or null stays absent.
constexpr auto kPackageFields =
    std::tuple{field("VER", &MAINVER::VER, kOptional), field("SIZE", &MAINVER::SIZE, kOptional),
               field("MD5", &MAINVER::MD5, kOptional), field("URL", &MAINVER::URL, kOptional),
               field("UTC", &MAINVER::UTC, kOptional)};
// cameraFirmwareVersion and motorFirmwareVersion have no row here, so a trip through JSON loses
// them and the upgrade screen must fill them in again.
constexpr auto kVersionFields =
    std::tuple{field("CAMERA_NAME", &VersionInfo::CAMERA_NAME, kOptional),
               field("MOTOR_NAME", &VersionInfo::MOTOR_NAME, kOptional),
               field("MAIN_VER", &VersionInfo::MAIN_VER, kOptional),
               field("MCU_VER", &VersionInfo::MCU_VER, kOptional),
               field("NEW_FEATURE", &VersionInfo::NEW_FEATURE, kOptional)};

TELVANE_RECORD_JSON(MAINVER, "firmware package", kPackageFields)
TELVANE_RECORD_JSON(VersionInfo, "version file", kVersionFields)
