/*
 * Turns the upgrade page's events into state changes. Each event is dispatched by type to a
 * handler, and the handlers publish their results through `update`. The version query is a
 * coroutine that resumes when the server has answered, while the download runs on its own and
 * comes back as DownloadStatusChanged events, so its progress enters through the same dispatch as
 * the page's requests.
 */
#include "upgrade/bloc/upgrade_bloc.h"

#include "network/dev_info_cache.h"
#include "repository/update_server_client.h"
#include "upgrade/model/upgrade_plan.h"
#include "util/overloaded.h"
#include "util/preferences.h"

#include <QPointer>

UpgradeBloc::UpgradeBloc(std::shared_ptr<UpdateServerClient> repository, QObject* parent)
    : Bloc(QStringLiteral("UpgradeBloc"), UpgradeState{}, parent),
      _repository(std::move(repository)) {}

void UpgradeBloc::onEvent(const UpgradeEvent& event) {
  std::visit(Overloaded{
                 [this](const LoadCachedDevicesRequested&) { _loadCachedDevices(); },
                 [this](const GetLatestVersionRequested& e) { _getLatestVersion(e); },
                 [this](const DownloadUpgradeFiles& e) { _downloadUpgradeFiles(e); },
                 [this](const DownloadStatusChanged& e) {
                   // All four fields are replaced in one update, so a report without a message
                   // also clears the previous one, and a final report puts both counts back to 0.
                   update([&](UpgradeState& s) {
                     s.downloadUpgradeFilesStatus = e.status;
                     s.current = e.current;
                     s.total = e.total;
                     s.message = e.message;
                   });
                 },
                 [this](const CancelDownloadSubmitted&) { _repository->cancelDownload(); },
             },
             event);
}

void UpgradeBloc::_loadCachedDevices() {
  update([](UpgradeState& s) { s.loadCachedDevicesStatus = LoadCachedDevicesStatus::loading; });
  // Absent, empty or unreadable: an empty list, without a message.
  const QList<StatusInfo> devices = DevInfoCache::load(Preferences::instance());
  update([&](UpgradeState& s) {
    s.loadCachedDevicesStatus = LoadCachedDevicesStatus::success;
    s.cachedDevices = devices;
  });
}

// The request is taken by value because the coroutine goes on after onEvent has returned; a
// reference to the event could dangle after the first suspension.
QCoro::Task<> UpgradeBloc::_getLatestVersion(GetLatestVersionRequested request) {
  // The bloc can be destroyed while the query is suspended, so this guard is tested after the
  // await, before any member is touched again.
  QPointer<UpgradeBloc> self(this);
  // Going back through initial and loading makes each query change the status, so a second failure
  // or success in a row still shows as a new change to a listener that compares statuses.
  update([](UpgradeState& s) {
    s.getLatestVersionStatus = GetLatestVersionStatus::initial;
    s.message.clear();
  });
  update([](UpgradeState& s) { s.getLatestVersionStatus = GetLatestVersionStatus::loading; });
  std::optional<VersionInfo> info;
  QString failure;
  try {
    auto query = upgrade_plan::queryLatest(_repository, request);
    info = co_await query;
  } catch (...) {
    // The exception is reduced to a text here; `info` stays empty, which leads to the failure
    // update below.
    failure = upgrade_plan::queryFailureText(std::current_exception());
  }
  if (!self) co_return;
  if (info) {
    // A version that cannot be compared ends the query here, so the decision never meets it.
    failure = upgrade_plan::versionProblem(*info);
    if (failure.isEmpty()) {
      const VersionInfo found = *info;
      update([&](UpgradeState& s) {
        s.getLatestVersionStatus = GetLatestVersionStatus::success;
        s.versionInfo = found;
        s.message.clear();
      });
      co_return;
    }
  }
  const QString message = failure;
  update([&](UpgradeState& s) {
    s.getLatestVersionStatus = GetLatestVersionStatus::failure;
    s.message = message;
  });
}

namespace {
// The download's callbacks, built outside coroutines; they add events while the machine lives.
struct DownloadCallbacks {
  UpdateServerClient::ErrorCallback onError;
  UpdateServerClient::UpgradeProgressCallback onProgress;
  std::function<void()> onDone;
};

// Each callback copies the guarded pointer instead of a raw one, so a report that arrives after
// the bloc is gone is dropped.
DownloadCallbacks callbacksFor(UpgradeBloc* bloc) {
  QPointer<UpgradeBloc> self(bloc);
  return {[self](const QString& message) {
            if (self)
              self->add(DownloadStatusChanged{DownloadUpgradeFilesStatus::failure, 0, 0, message});
          },
          [self](qint64 received, qint64 total) {
            if (self)
              self->add(DownloadStatusChanged{
                  DownloadUpgradeFilesStatus::downloading, received, total, {}});
          },
          [self] {
            if (self)
              self->add(DownloadStatusChanged{DownloadUpgradeFilesStatus::success, 0, 0, {}});
          }};
}
}  // namespace

void UpgradeBloc::_downloadUpgradeFiles(const DownloadUpgradeFiles& request) {
  // The start state is set before the client is called, so it cannot overwrite a report from the
  // new download.
  update([](UpgradeState& s) {
    s.downloadUpgradeFilesStatus = DownloadUpgradeFilesStatus::start;
    s.current = 0;
    s.total = 0;
    s.message.clear();
  });
  DownloadCallbacks callbacks = callbacksFor(this);
  // Not awaited: the download reports through its callbacks.
  _repository->downloadUpgradeFiles(request.cameraName, request.cameraPackage, request.motorPackage,
                                    request.motorName, std::move(callbacks.onError),
                                    std::move(callbacks.onProgress), std::move(callbacks.onDone));
}
