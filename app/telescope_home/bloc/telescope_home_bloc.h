#pragma once

#include "model/message_json.h"
#include "repository/scopelink_client.h"
#include "telescope_home/bloc/telescope_home_event.h"
#include "util/bloc.h"

#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>

class ExportAllData;
class FirmwareFileServer;

// The state machine of the telescope tab: the telescope's latest reports and every operation of
// the settings page (power-off, Wi-Fi band, password change and reset, delete all data, export
// all data, firmware upgrade). Commands go out through the command client; its owner
// (TelescopeHomeController) feeds the telescope's answers back as events.
//
// Handlers that send a command emit the in-progress status first and send the command after
// Timings::asyncCommandDelay (the camera step of the upgrade sends at once). Handlers may be under
// way at the same time: a delay or an MD5 computation never holds up later events.
class TelescopeHomeBloc final : public Bloc<TelescopeHomeState, TelescopeHomeEvent> {
  Q_OBJECT
 public:
  explicit TelescopeHomeBloc(std::shared_ptr<ScopeLinkClient> files, QObject* parent = nullptr);
  // Over one new client of the current telescope's file service.
  static TelescopeHomeBloc* forCurrentDevice(QObject* parent = nullptr);
  ~TelescopeHomeBloc() override;

  // The PC firmware file server once started (shared by the process).
  const std::shared_ptr<FirmwareFileServer>& fileServer() const { return _fileServer; }
  // Stops the file server (an upgrade run given up on); the next StartHttpd starts a new one.
  void stopFileServer();
  bool exportCancelled() const;

 Q_SIGNALS:
  // A step of an upgrade run has sent its command: from now on the telescope reports on it.
  void upgradeCommandSent();

 protected:
  void onEvent(const TelescopeHomeEvent& event) override;

 private:
  void _afterDelay(std::function<void()> action);
  static void _send(const Json& command);
  void _sendUpgradeCommand(const Json& command);
  void _loadCachedUpgrade();
  QCoro::Task<> _startHttpd();
  void _httpdFailed(const QString& message);
  void _onStartUpgrade(const StartUpgrade& event);
  // The run of an upgrade step is still the current one and still at that step: a step checks
  // this after every wait, since the run may have ended (or begun again) meanwhile.
  bool _stepIsLive(quint64 run, UpgradeStatus step) const;
  QCoro::Task<> _upgradeMotor();
  QCoro::Task<> _upgradeCamera();
  QCoro::Task<> _deleteAll();
  QCoro::Task<> _deleteCopied(QString directory);

  std::shared_ptr<ScopeLinkClient> _files;
  ExportAllData* _export;
  // Set to stop the deletion of copied files running now (each has its own).
  std::shared_ptr<std::atomic<bool>> _stopDeleteCopied;
  std::shared_ptr<FirmwareFileServer> _fileServer;
  bool _startingServer = false;
  // Bumped by every StartUpgrade that sets a status: the steps of a run compare it after waits.
  quint64 _run = 0;
};
