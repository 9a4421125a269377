/*
 * Turns events into changes of one state and, for some of them, into commands to the telescope,
 * requests to its file service or file copies. An upgrade has a fixed order: StartHttpd gets the
 * file server going and leads to prepare, then the motor step and the camera step each verify
 * their package and send a command with its download URL. The coroutines share _fileServer and
 * _run with the event handlers, so after each wait they check that the bloc still exists before
 * they touch a member.
 */
#include "telescope_home/bloc/telescope_home_bloc.h"

#include "model/modify_password_cmd.h"
#include "model/pc_firmware_update_cmd.h"
#include "model/power_off_cmd.h"
#include "model/reset_password_cmd.h"
#include "model/wifi_freq_info.h"
#include "network/cmd_client.h"
#include "network/device_connection_manager.h"
#include "network/endpoints.h"
#include "repository/business_error.h"
#include "repository/update_server_client.h"
#include "telescope_home/model/export_all_data.h"
#include "telescope_home/model/firmware_file_server.h"
#include "telescope_home/model/telescope_rules.h"
#include "util/common_util.h"
#include "util/detached_task.h"
#include "util/log.h"
#include "util/overloaded.h"
#include "util/preferences.h"
#include "util/scope_exit.h"
#include "util/timings.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace tr = telescope_rules;

namespace {

StartUpgrade upgradeEvent(UpgradeStatus status, const QString& message = {}) {
  return StartUpgrade{status, 0.0, message};
}

// The file name of a package: the part of its path after the last "/".
QString packageFileName(const QString& path) {
  // With "fw/motor.bin" the last slash is at 2, so mid(3) gives "motor.bin". Without a slash
  // lastIndexOf gives -1 and mid(0) returns the whole text.
  return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// `dev` selects the target: the motor step passes "2", the camera step "1". The same bare file
// name goes into `bin` and the URL, so both name one file.
PCFirmwareUpdateCmd upgradeCommand(const QString& dev, const UpgradeInfo& package,
                                   const QString& digest, const FirmwareFileServer& server) {
  const QString file = packageFileName(package.path);
  return PCFirmwareUpdateCmd{.dev = dev,
                             .nver = package.ver,
                             .bin = file,
                             .md5 = digest,
                             .url = server.packageUrl(package.name, file)};
}

// The package's MD5, or the empty text when it cannot be read.
QCoro::Task<QString> digestOf(QString path) {
  QString digest;
  // A read error must not escape into the upgrade step, which would then end without reporting
  // anything. It becomes an empty digest, which both steps treat as a failed MD5 check.
  try {
    auto md5 = CommonUtil::calculateMd5(path);
    digest = co_await md5;
  } catch (const std::exception& e) {
    qCWarning(lcUpgrade) << "cannot read the package" << path << e.what();
  }
  co_return digest;
}

QString telescopeIp() {
  const auto& device = DeviceConnectionManager::instance().currentDevice();
  return device ? device->ip : QString::fromLatin1(Endpoints::kWifiAddress);
}

}  // namespace

// _files must stay declared before _export: members are built in declaration order, and the
// exporter gets its client from _files, not from the emptied parameter.
TelescopeHomeBloc::TelescopeHomeBloc(std::shared_ptr<ScopeLinkClient> files, QObject* parent)
    : Bloc(QStringLiteral("TelescopeHomeBloc"), TelescopeHomeState{}, parent),
      _files(std::move(files)),
      _export(new ExportAllData(_files, this)) {
  _export->onUpdate = [this](const ExportAllDataUpdate& u) {
    add(ExportAllDataStatusChanged{u.status, u.message, std::nullopt, u.current, u.total,
                                   u.fileName, u.failures});
  };
}

TelescopeHomeBloc* TelescopeHomeBloc::forCurrentDevice(QObject* parent) {
  return new TelescopeHomeBloc(
      std::make_shared<ScopeLinkClient>(DeviceConnectionManager::instance().rootURL()), parent);
}

TelescopeHomeBloc::~TelescopeHomeBloc() = default;

bool TelescopeHomeBloc::exportCancelled() const {
  return _export->exportCancelled();
}

// The bloc is the timer's context object: when it is destroyed first, the action is dropped. That
// is why an action may capture `this` without a guard.
void TelescopeHomeBloc::_afterDelay(std::function<void()> action) {
  QTimer::singleShot(Timings::current().asyncCommandDelay, this, std::move(action));
}

void TelescopeHomeBloc::_send(const Json& command) {
  CmdClient::instance().sendStrToServer(message_json::compact(command));
}

void TelescopeHomeBloc::_sendUpgradeCommand(const Json& command) {
  _send(command);
  Q_EMIT upgradeCommandSent();
}

// Each event type has its own lambda and there is no catch-all, so a new type does not compile
// until it is handled here. Where a handler both records and acts, the state is written first,
// because the work may read its status, packages or directory from there.
void TelescopeHomeBloc::onEvent(const TelescopeHomeEvent& event) {
  using S = TelescopeHomeState;
  std::visit(Overloaded{
                 [this](const TelescopeTabChanged& e) { update([&](S& s) { s.tab = e.tab; }); },
                 [this](const TelescopeHomeUpdateStatusInfo& e) {
                   update([&](S& s) { s.statusInfo = e.statusInfo; });
                 },
                 [this](const TelescopeHomeUpdateMobileInfo& e) {
                   update([&](S& s) { s.mobileInfo = e.mobileInfo; });
                 },
                 [this](const TelescopeHomeUpdateWifiFreq& e) {
                   if (e.mode) update([&](S& s) { s.wifiFreqMode = e.mode; });
                 },
                 [this](const DeviceConnectStatusChanged& e) {
                   update([&](S& s) { s.deviceConnectStatus = e.status; });
                 },
                 [this](const LoadCachedUpgradeRequested&) { _loadCachedUpgrade(); },
                 [this](const SetCurrentUpgradeInfo& e) {
                   update([&](S& s) {
                     s.upgradeCameraInfo = e.camera;
                     s.upgradeMotorInfo = e.motor;
                   });
                 },
                 [this](const StartHttpd&) { startDetached(this, "startHttpd", _startHttpd()); },
                 [this](const StartUpgrade& e) { _onStartUpgrade(e); },
                 [this](const ShutDownStatusChanged& e) {
                   update([&](S& s) { s.shutDownStatus = e.status; });
                   if (e.status != ShutDownStatus::shuttingDown &&
                       e.status != ShutDownStatus::shuttingDownSecondTime)
                     return;
                   const PowerOffCmd cmd{.opt = e.status == ShutDownStatus::shuttingDown
                                                    ? QStringLiteral("1")
                                                    : QStringLiteral("2")};
                   _afterDelay([json = cmd.toJson()] { _send(json); });
                 },
                 [this](const SetWifiFreqStatus& e) {
                   update([&](S& s) { s.wifiFreqStatus = e.status; });
                   // The requested band goes into the command but not into the state: wifiFreqMode
                   // changes when a TelescopeHomeUpdateWifiFreq arrives, and until then the known
                   // band stays.
                   if (e.status != WifiFreqStatus::loading) return;
                   const WifiFreqInfo change{.cmd = QStringLiteral("wifi_freq_set"),
                                             .mode = e.mode};
                   _afterDelay([json = change.toJson()] { _send(json); });
                 },
                 [this](const ModifyPasswordStatusChanged& e) {
                   update([&](S& s) { s.modifyPasswordStatus = e.status; });
                   if (e.status != ModifyPasswordStatus::modifyingPassword) return;
                   if (!e.password) {
                     add(ModifyPasswordStatusChanged{ModifyPasswordStatus::failure, std::nullopt});
                     return;
                   }
                   const ModifyPasswordCmd cmd{.passwd = *e.password};
                   _afterDelay([json = cmd.toJson()] { _send(json); });
                 },
                 [this](const ResetPasswordStatusChanged& e) {
                   update([&](S& s) { s.resetPasswordStatus = e.status; });
                   if (e.status != ResetPasswordStatus::resetingPassword) return;
                   _afterDelay([json = ResetPasswordCmd{}.toJson()] { _send(json); });
                 },
                 [this](const ExportAllDataStatusChanged& e) {
                   update([&](S& s) {
                     s.exportAllDataStatus = e.status;
                     if (e.message) s.exportAllDataMessage = e.message;
                     if (e.directory) s.exportAllDataDir = e.directory;
                     s.exportAllDataCurrent = e.current;
                     s.exportAllDataTotal = e.total;
                     s.exportAllDataFileName = e.fileName;
                     s.exportAllDataFailures = e.failures;
                   });
                   // The directory is read from the state after the update, so an export_ event
                   // without one uses the directory of an earlier export; if there has been none,
                   // nothing starts.
                   if (e.status == ExportAllDataStatus::export_ && state().exportAllDataDir)
                     _export->run(*state().exportAllDataDir);  // not awaited: the page stays usable
                 },
                 [this](const CancelExportAllData&) { _export->cancel(); },
                 [this](const DeleteAllDataStatusChanged& e) {
                   update([&](S& s) {
                     s.deleteAllDataStatus = e.status;
                     if (e.message) s.deleteAllDataMessage = e.message;
                   });
                   if (e.status == DeleteAllDataStatus::delete_) _deleteAll();
                 },
                 [this](const DeleteCopiedFilesSubmitted& e) { _deleteCopied(e.directory); },
                 [this](const CancelDeleteCopiedFiles&) {
                   if (_stopDeleteCopied) *_stopDeleteCopied = true;
                 },
             },
             event);
}

void TelescopeHomeBloc::_loadCachedUpgrade() {
  const QString text =
      Preferences::instance().getString(QString::fromLatin1(UpgradeInfo::kPreferencesKey));
  const QList<UpgradeInfo> list = UpgradeInfo::listFromText(text);
  update([&](TelescopeHomeState& s) { s.upgradeInfoList = list; });
}

void TelescopeHomeBloc::_httpdFailed(const QString& message) {
  update([&](TelescopeHomeState& s) {
    s.startHttpdStatus = StartHttpdStatus::failure;
    s.message = message;
  });
}

// Checks the package folder and the serving address on each request, then starts a server or keeps
// the one in _fileServer. Either way success ends with prepare, which resets progress and raises
// _run.
QCoro::Task<> TelescopeHomeBloc::_startHttpd() {
  QPointer<TelescopeHomeBloc> guard(this);
  if (_startingServer) co_return;  // the start under way answers this press too
  update([](TelescopeHomeState& s) {
    s.startHttpdStatus = StartHttpdStatus::loading;
    s.message.clear();
  });
  const QString folder = UpdateServerClient::upgradeFolder();
  if (!QDir(folder).exists()) {
    _httpdFailed(tr::kFolderMissing);
    co_return;
  }
  const std::optional<QString> address = FirmwareFileServer::serveAddressFor(telescopeIp());
  if (!address) {
    _httpdFailed(tr::kHttpStartFailed);
    co_return;
  }
  if (!_fileServer) {
    // Set before the wait, so a second StartHttpd that arrives during it returns at the top. The
    // scope exit clears it on each way out of this block; otherwise one failed start would block
    // the later ones. It goes through the guard because the bloc may be gone by then.
    _startingServer = true;
    const ScopeExit done([guard] {
      if (guard) guard->_startingServer = false;
    });
    const quint16 port = Endpoints::firmwarePort();
    auto starting = FirmwareFileServer::shared(folder, *address, port);
    std::shared_ptr<FirmwareFileServer> server = co_await starting;
    if (!guard) co_return;
    if (!server) {
      qCWarning(lcUpgrade) << "cannot start the firmware file server on" << *address << port;
      _httpdFailed(tr::kHttpStartFailed);
      co_return;
    }
    _fileServer = server;
  }
  update([](TelescopeHomeState& s) {
    s.startHttpdStatus = StartHttpdStatus::success;
    s.message.clear();
  });
  add(upgradeEvent(UpgradeStatus::prepare));
}

void TelescopeHomeBloc::stopFileServer() {
  if (!_fileServer) return;
  // The call needs the pointer, so it comes before the reset. With the member empty, an upgrade
  // step that gets as far as its command ends with kHttpNotStarted.
  FirmwareFileServer::release(_fileServer);
  _fileServer.reset();
}

void TelescopeHomeBloc::_onStartUpgrade(const StartUpgrade& e) {
  // The number is raised before a step starts, because the step copies it at its beginning. A
  // progress event has no status and leaves it alone, so reports during a step do not end that
  // step.
  if (e.status) ++_run;
  update([&](TelescopeHomeState& s) {
    if (e.status) s.upgradeStatus = *e.status;
    s.progress = e.progress;
    s.message = e.message;
  });
  if (e.status == UpgradeStatus::mcuUpgrading) _upgradeMotor();
  if (e.status == UpgradeStatus::mainUpgrading) _upgradeCamera();
}

// The status alone is not enough: if a step began as run 6 and mcuUpgrading is set again, the
// status matches but _run is 7, so the old step stops. Call it only while the bloc exists.
bool TelescopeHomeBloc::_stepIsLive(quint64 run, UpgradeStatus step) const {
  return run == _run && state().upgradeStatus == step;
}

// Verifies the motor package, then sends the command after the delay. A missing or damaged package
// is reported as error and the camera step follows anyway; with no motor package chosen the run
// goes straight to the camera.
QCoro::Task<> TelescopeHomeBloc::_upgradeMotor() {
  QPointer<TelescopeHomeBloc> guard(this);
  const quint64 run = _run;
  // A copy, since SetCurrentUpgradeInfo can change the choice while the digest is computed.
  const std::optional<UpgradeInfo> motor = state().upgradeMotorInfo;
  if (!motor) {
    add(upgradeEvent(UpgradeStatus::mainUpgrading));
    co_return;
  }
  if (!QFileInfo::exists(motor->path)) {
    add(upgradeEvent(UpgradeStatus::error, tr::kMotorFileMissing));
    add(upgradeEvent(UpgradeStatus::mainUpgrading));
    co_return;
  }
  auto md5 = digestOf(motor->path);
  const QString digest = co_await md5;
  if (!guard || !_stepIsLive(run, UpgradeStatus::mcuUpgrading)) co_return;
  // The empty digest is tested by itself, otherwise an unreadable file would pass when the
  // recorded MD5 is empty too. The comparison is case-sensitive.
  if (digest.isEmpty() || digest != motor->md5) {
    add(upgradeEvent(UpgradeStatus::error, tr::kMotorMd5Failed));
    add(upgradeEvent(UpgradeStatus::mainUpgrading));
    co_return;
  }
  // Tested after the wait, as stopFileServer may have run meanwhile. This ends in failure, not
  // error, since the camera step needs the same server.
  if (!_fileServer) {
    add(upgradeEvent(UpgradeStatus::failure, tr::kHttpNotStarted));
    co_return;
  }
  const Json command =
      upgradeCommand(QString::fromLatin1("2"), *motor, digest, *_fileServer).toJson();
  _afterDelay([this, run, command] {
    // The run may have been given up or restarted during the delay; without this test its command
    // would still go out.
    if (_stepIsLive(run, UpgradeStatus::mcuUpgrading)) _sendUpgradeCommand(command);
  });
}

// The last step, so a missing or damaged camera package is a failure and no further step follows.
// With no camera package chosen the run ends in success.
QCoro::Task<> TelescopeHomeBloc::_upgradeCamera() {
  QPointer<TelescopeHomeBloc> guard(this);
  const quint64 run = _run;
  const std::optional<UpgradeInfo> camera = state().upgradeCameraInfo;
  if (!camera) {
    add(upgradeEvent(UpgradeStatus::success));
    co_return;
  }
  if (!QFileInfo::exists(camera->path)) {
    add(upgradeEvent(UpgradeStatus::failure, tr::kCameraFileMissing));
    co_return;
  }
  auto md5 = digestOf(camera->path);
  const QString digest = co_await md5;
  if (!guard || !_stepIsLive(run, UpgradeStatus::mainUpgrading)) co_return;
  if (digest.isEmpty() || digest != camera->md5) {
    add(upgradeEvent(UpgradeStatus::failure, tr::kCameraMd5Failed));
    co_return;
  }
  if (!_fileServer) {
    add(upgradeEvent(UpgradeStatus::failure, tr::kHttpNotStarted));
    co_return;
  }
  _sendUpgradeCommand(
      upgradeCommand(QString::fromLatin1("1"), *camera, digest, *_fileServer).toJson());
}

namespace {
// Built outside the coroutine (a capturing lambda beside a co_await: see ARCHITECTURE.md).
free_space::StopCheck stopCheck(std::shared_ptr<std::atomic<bool>> stop) {
  // The closure shares ownership of the flag, so the flag stays valid when a new deletion replaces
  // the member or the bloc is destroyed.
  return [stop = std::move(stop)] { return stop->load(); };
}
}  // namespace

QCoro::Task<> TelescopeHomeBloc::_deleteCopied(QString directory) {
  QPointer<TelescopeHomeBloc> guard(this);
  update([](TelescopeHomeState& s) { s.deleteCopiedStatus = {free_space::Status::deleting, {}}; });
  // A fresh flag, so an earlier cancel does not stop this deletion.
  _stopDeleteCopied = std::make_shared<std::atomic<bool>>(false);
  auto freeing =
      free_space::freeUp(_files.get(), directory, std::nullopt, stopCheck(_stopDeleteCopied));
  free_space::Result result = co_await freeing;
  if (!guard) co_return;
  update([&](TelescopeHomeState& s) {
    s.deleteCopiedStatus = {free_space::Status::done, std::move(result)};
  });
}

QCoro::Task<> TelescopeHomeBloc::_deleteAll() {
  QPointer<TelescopeHomeBloc> guard(this);
  add(DeleteAllDataStatusChanged{DeleteAllDataStatus::deleting, std::nullopt});
  // The exception is kept so that one guard test after the try block covers both outcomes before
  // the bloc is used again.
  std::exception_ptr failure;
  try {
    auto request = _files->deleteAllFiles();
    co_await request;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!guard) co_return;
  if (failure)
    add(DeleteAllDataStatusChanged{DeleteAllDataStatus::failure, convertHttpError(failure)});
  else
    add(DeleteAllDataStatusChanged{DeleteAllDataStatus::success, tr::kDeleteAllSuccess});
}
