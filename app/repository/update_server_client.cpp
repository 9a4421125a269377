/*
 * Fetches version files and downloads firmware packages from the update server.
 * downloadUpgradeFiles takes the camera part, then the motor part: it checks names and address,
 * prepares the package folder, streams the file, verifies it, commits it to its target and only
 * then records it in the preferences. The first failure reports through onError and ends the run,
 * while parts already recorded stay recorded. The current cancel token is shared between the
 * running download, cancelDownload and the destructor.
 */
#include "repository/update_server_client.h"

#include "model/upgrade_info.h"
#include "network/endpoints.h"
#include "repository/file_names.h"
#include "repository/http_exchange.h"
#include "repository/package_folder.h"
#include "util/common_util.h"
#include "util/preferences.h"

#include <QFileInfo>
#include <QPointer>

using namespace http_exchange;

namespace {
// Built outside the coroutine: GCC mishandles lambda captures inside coroutine bodies.
FileDownload::Progress upgradeProgress(UpdateServerClient::UpgradeProgressCallback onProgress,
                                       qint64 offset, qint64 total) {
  // The download's own total is ignored in favour of the total of both packages. With a camera
  // package of 300 bytes and a motor package of 100, 50 motor bytes are reported as 350 of 400.
  return [onProgress = std::move(onProgress), offset, total](qint64 received, qint64) {
    onProgress(received + offset, total);
  };
}
}  // namespace

UpdateServerClient::UpdateServerClient(QObject* parent)
    : QObject(parent), _nam(makeNetworkManager()), _transfers(makeTransferHandles()) {}

UpdateServerClient::~UpdateServerClient() {
  cancelDownload();
  abortRepliesLater(*_nam);
}

void UpdateServerClient::cancelDownload() {
  // The token is null until the first download starts, so a cancel before that does nothing.
  if (_currentCancelToken) _currentCancelToken->cancel();
}

// Trailing slashes are removed because "/ver_" and the package paths bring their own leading
// slash; "host/" + "/ver_x" would otherwise give a double slash.
QString UpdateServerClient::updateServerBase() {
  QString base = Endpoints::override_().updateServerBase;
  if (base.isEmpty()) base = Preferences::instance().getString(kUpdateServerKey);
  if (base.isEmpty()) base = kDefaultUpdateServer;
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return base;
}

QString UpdateServerClient::upgradeFolder() {
  return PackageFolder::path();
}

QCoro::Task<VersionInfo> UpdateServerClient::getLatestVersion(QString name) {
  // The name comes from the telescope: encoded, it stays one path segment.
  const QUrl url = QUrl::fromEncoded(QUrl(updateServerBase()).toEncoded() + "/ver_" + enc(name));
  QPointer<UpdateServerClient> guard(this);
  auto request = httpGet(_nam, url, commonHeaders(), Redirects::follow);
  const HttpResult r = co_await request;
  if (!guard) throwClientGone();
  co_return VersionInfo::fromJson(parseObject(okBodyText(r)));
}

namespace {
// The package address on the update server: the base followed by the server's "/..." path. A
// path that would move the request to another host ("@host", "//host") is refused.
std::optional<QUrl> packageUrl(const QString& base, const QString& path) {
  if (!path.startsWith(QLatin1Char('/')) || path.startsWith(QStringLiteral("//")))
    return std::nullopt;
  const QUrl baseUrl(base);
  const QUrl url = QUrl::fromEncoded(baseUrl.toEncoded() + path.toUtf8(), QUrl::TolerantMode);
  // The joined address is parsed and compared with the base as well, so a path that passes the
  // prefix test still cannot change scheme, host or port, or add user info.
  if (!url.isValid() || url.scheme() != baseUrl.scheme() || url.host() != baseUrl.host() ||
      url.port() != baseUrl.port() || !url.userInfo().isEmpty())
    return std::nullopt;
  return url;
}
}  // namespace

QCoro::Task<> UpdateServerClient::downloadUpgradeFiles(
    std::optional<QString> cameraName, std::optional<MAINVER> cameraPackage,
    std::optional<MAINVER> motorPackage, std::optional<QString> motorName, ErrorCallback onError,
    UpgradeProgressCallback onProgress, std::function<void()> onDone) {
  QPointer<UpdateServerClient> guard(this);
  const QString folder = upgradeFolder();
  const QString base = updateServerBase();

  struct Part {
    QString type;
    QString name;
    MAINVER package;
  };
  const MAINVER noPackage;
  const QList<Part> parts{
      {QStringLiteral("camera"), cameraName.value_or(QString()), cameraPackage.value_or(noPackage)},
      {QStringLiteral("motor"), motorName.value_or(QString()), motorPackage.value_or(noPackage)}};
  // The sizes come from the version data, before any request is made. A missing size counts as 0,
  // so the total can be smaller than the bytes received.
  const qint64 total = parts[0].package.SIZE.value_or(0) + parts[1].package.SIZE.value_or(0);
  qint64 offset = 0;  // bytes of the camera package, once it is complete

  for (const Part& part : parts) {
    const QString path = part.package.URL.value_or(QString());
    // A part without an address or a name is skipped, not treated as an error. When both are
    // skipped, onDone is called with nothing downloaded.
    if (path.isEmpty() || part.name.isEmpty()) continue;
    // For "/fw/cam_1.bin" the segment is "cam_1.bin", the file name used on disk.
    const QString segment = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const std::optional<QUrl> url = packageUrl(base, path);
    // The name and the segment become a folder and a file below the package folder, so each must
    // be a single path component; a separator in one could lead elsewhere.
    if (!file_names::isSinglePathComponent(part.name) ||
        !file_names::isSinglePathComponent(segment) || !url) {
      onError(QStringLiteral("The %1 package \"%2\" for \"%3\" cannot be stored: invalid name")
                  .arg(part.type, path, part.name));
      co_return;
    }
    QString folderError;
    if (!PackageFolder::prepare(&folderError)) {
      onError(folderError);
      co_return;
    }
    const QString targetPath = folder + QLatin1Char('/') + part.name + QLatin1Char('/') + segment;
    // Each part gets a fresh token, stored before the download starts so that cancelDownload
    // reaches the part now running.
    _currentCancelToken = std::make_shared<CancelToken>();
    auto running = runDownload(_transfers, *url, targetPath, _currentCancelToken,
                               upgradeProgress(onProgress, offset, total));
    const auto download = co_await running;
    // After the client is gone neither callback is called and no member is touched.
    if (!guard) co_return;
    const DownloadOutcome& outcome = download->outcome();
    if (outcome.kind == DownloadOutcome::Kind::cancelled) {
      onError(kDownloadCanceled);
      co_return;
    }
    if (outcome.kind == DownloadOutcome::Kind::failed) {
      onError(outcome.error);
      co_return;
    }
    // Complete means the server announced a length and all of it arrived; a package of unknown
    // length is stored but neither verified nor recorded.
    const bool complete = outcome.announced >= 0 && outcome.received == outcome.announced;
    const QString expectedMd5 = part.package.MD5.value_or(QString());
    if (complete && !expectedMd5.isEmpty()) {
      QString digest;
      try {
        auto md5 = CommonUtil::calculateMd5(download->receivedFilePath());
        digest = co_await md5;
      } catch (const std::exception&) {
        // A digest that cannot be computed is left empty, which the test below treats as a
        // mismatch.
        digest.clear();
      }
      if (!guard) co_return;
      // Checked before the package replaces the one on disk, so a failed download never
      // overwrites a verified package that a record points at.
      if (digest.isEmpty() || digest != expectedMd5) {
        onError(kDownloadIncomplete);
        co_return;
      }
    }
    if (!download->commit(nullptr)) {
      onError(kFileDownloadFailed);
      co_return;
    }
    // `offset` stays unchanged here, so the progress of a following part does not count this
    // package's bytes.
    if (!complete) continue;
    offset = outcome.received;
    if (!QFileInfo::exists(targetPath)) {
      onError(kFileDownloadFailed);
      co_return;
    }
    // The record is written only once the file is in place, and separately for each part, so a
    // failed motor download leaves the camera's record intact.
    const UpgradeInfo record{.type = part.type,
                             .name = part.name,
                             .ver = part.package.VER.value_or(QString()),
                             .md5 = expectedMd5,
                             .path = QFileInfo(targetPath).absoluteFilePath()};
    auto& preferences = Preferences::instance();
    preferences.setString(
        QString::fromLatin1(UpgradeInfo::kPreferencesKey),
        UpgradeInfo::recordInto(
            preferences.getString(QString::fromLatin1(UpgradeInfo::kPreferencesKey)), record));
    preferences.sync();
  }
  // Reached only when no part returned early, which keeps onDone and onError exclusive.
  onDone();
}
