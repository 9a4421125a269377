#pragma once

#include "upgrade/bloc/upgrade_event.h"
#include "util/bloc.h"

#include <qcoro/qcorotask.h>

#include <memory>

class UpdateServerClient;

// The upgrade page's state machine: the telescopes this PC has seen ("devInfoList"), the version
// query for one of them, and the download of the packages with its progress and cancel.
class UpgradeBloc final : public Bloc<UpgradeState, UpgradeEvent> {
  Q_OBJECT
 public:
  explicit UpgradeBloc(std::shared_ptr<UpdateServerClient> repository, QObject* parent = nullptr);

 protected:
  void onEvent(const UpgradeEvent& event) override;

 private:
  void _loadCachedDevices();
  QCoro::Task<> _getLatestVersion(GetLatestVersionRequested request);
  void _downloadUpgradeFiles(const DownloadUpgradeFiles& request);

  std::shared_ptr<UpdateServerClient> _repository;
};
