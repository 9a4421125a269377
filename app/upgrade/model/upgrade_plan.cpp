/*
 * Decides what a telescope should download. queryLatest gathers the server's packages and the
 * installed versions into one VersionInfo, versionProblem screens it, and downloadFor then picks
 * the parts to fetch. Both of the latter go through needsUpdate, so a version that passes the
 * screening cannot throw in the decision.
 */
#include "upgrade/model/upgrade_plan.h"

#include "repository/business_error.h"
#include "repository/update_server_client.h"
#include "util/common_util.h"

#include <stdexcept>

namespace upgrade_plan {

QString lookupName(const QString& productName) {
  QString name = productName;
  // Only the plain space is replaced and nothing is trimmed: "Sky  Cam" with two spaces becomes
  // "Sky__Cam".
  name.replace(QLatin1Char(' '), QLatin1Char('_'));
  return name;
}

QCoro::Task<VersionInfo> queryLatest(std::shared_ptr<UpdateServerClient> repository,
                                     GetLatestVersionRequested request) {
  const QString cameraName = lookupName(request.cameraName.value_or(QString()));
  const QString motorName = lookupName(request.motorName.value_or(QString()));
  std::optional<MAINVER> cameraPackage;
  std::optional<MAINVER> motorPackage;
  // The two requests run one after the other, so an exception from the camera's ends the query
  // before the motor is asked.
  if (!cameraName.isEmpty()) {
    auto camera = repository->getLatestVersion(cameraName);
    const VersionInfo reply = co_await camera;
    cameraPackage = reply.MAIN_VER;
  }
  if (!motorName.isEmpty()) {
    auto motor = repository->getLatestVersion(motorName);
    const VersionInfo reply = co_await motor;
    motorPackage = reply.MAIN_VER;
  }
  VersionInfo info;
  info.CAMERA_NAME = cameraName;
  info.MOTOR_NAME = motorName;
  info.MAIN_VER = cameraPackage;
  info.MCU_VER = motorPackage;
  // An absent installed version becomes an empty string, which needsUpdate takes as no update.
  info.cameraFirmwareVersion = request.cameraFirmwareVersion.value_or(QString());
  info.motorFirmwareVersion = request.motorFirmwareVersion.value_or(QString());
  co_return info;
}

QString serverVersion(const std::optional<MAINVER>& package) {
  return package ? package->VER.value_or(QString()) : QString();
}

bool needsUpdate(const std::optional<MAINVER>& package, const QString& installed) {
  const QString server = serverVersion(package);
  // Returning here keeps empty strings away from the comparison, so a missing version is not
  // reported as a malformed one.
  if (server.isEmpty() || installed.isEmpty()) return false;
  return CommonUtil::compareVersion(server, installed) >= 1;
}

QString versionProblem(const VersionInfo& info) {
  // The entries hold references into `info`, so nothing is copied and the array must not outlive
  // the call.
  const struct {
    const char* part;
    const std::optional<MAINVER>& package;
    const QString& installed;
  } parts[] = {{"camera", info.MAIN_VER, info.cameraFirmwareVersion},
               {"motor", info.MCU_VER, info.motorFirmwareVersion}};
  for (const auto& p : parts) {
    try {
      // Called only for the exception it may throw; the result is dropped. The camera comes first,
      // so when both parts are malformed the text names the camera.
      needsUpdate(p.package, p.installed);
    } catch (const std::invalid_argument&) {
      return QStringLiteral(
                 "The %1 versions cannot be compared: the update server offers \"%2\" and the "
                 "telescope has \"%3\", and both must be dotted numbers such as 1.2.3.")
          .arg(QString::fromLatin1(p.part), serverVersion(p.package), p.installed);
    }
  }
  return {};
}

std::optional<DownloadUpgradeFiles> downloadFor(const VersionInfo& info) {
  const bool camera = needsUpdate(info.MAIN_VER, info.cameraFirmwareVersion);
  const bool motor = needsUpdate(info.MCU_VER, info.motorFirmwareVersion);
  // If only the camera has a newer version, the motor's fields stay absent in the result.
  if (!camera && !motor) return std::nullopt;
  DownloadUpgradeFiles download;
  if (camera) {
    download.cameraName = info.CAMERA_NAME;
    download.cameraPackage = info.MAIN_VER;
  }
  if (motor) {
    download.motorName = info.MOTOR_NAME;
    download.motorPackage = info.MCU_VER;
  }
  return download;
}

QString queryFailureText(const std::exception_ptr& error) {
  try {
    // Rethrowing lets the handlers choose by type. A null pointer or an unknown exception falls
    // through to the general text at the end.
    if (error) std::rethrow_exception(error);
  } catch (const BusinessError& e) {
    return e.message();
  } catch (const HttpTransportError& e) {
    return QStringLiteral(
               "The update server cannot be reached (%1). Check the internet "
               "connection and try again.")
        .arg(e.text());
  } catch (...) {
  }
  return QStringLiteral("The update server's answer could not be read. Please try again later.");
}

}  // namespace upgrade_plan
