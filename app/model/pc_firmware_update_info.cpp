/*
 * Maps an upgrade report to and from JSON and turns its failure code into a message for the user.
 * The code stays text throughout, and only failureText interprets it.
 */
#include "model/pc_firmware_update_info.h"

#include "model/record_fields.h"

using record_fields::field;

// The keys in the order of the JSON form.
constexpr auto kPcFirmwareUpdateInfoFields = std::tuple{
    field("progress_bar", &PCFirmwareUpdateInfo::progressBar),
    field("status", &PCFirmwareUpdateInfo::status), field("ret", &PCFirmwareUpdateInfo::ret)};

TELVANE_RECORD_JSON(PCFirmwareUpdateInfo, "upgrade report", kPcFirmwareUpdateInfoFields)

QString PCFirmwareUpdateInfo::failureText(const QString& ret) {
  // The position in this array is the code, so the order matters, and the upper bound in the check
  // below must match the last index.
  static const char* const texts[] = {
      "Upgrading in progress.",
      "Firmware acquisition failed from PC client.",
      "Incomplete firmware file.",
      "Firmware has been illegally tampered with.",
      "",
      "The battery voltage is low and cannot be upgraded.",
      "Insufficient storage space, please clean up the device space first.",
      "The previous upgrade process has not ended, cannot continue upgrading!",
      "It is already the latest version, no upgrade required.",
  };
  // Only the exact one-digit codes; " 5" or "05" are unknown codes.
  if (ret.size() != 1 || ret[0] < QLatin1Char('0') || ret[0] > QLatin1Char('8')) return {};
  // For "5", the character code 53 minus 48 gives index 5, the battery message.
  return QString::fromLatin1(texts[ret[0].unicode() - '0']);
}
