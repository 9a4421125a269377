/*
 * Lists the telescopes kept in the preferences, asks the update server about them and downloads
 * their packages. The dispatcher at the end strips --sn from the arguments and picks a runner;
 * checking and downloading then handle one telescope after another. The server calls are
 * asynchronous, so each is wrapped in a local event loop that blocks until it finishes or is
 * stopped. A failure for one telescope is reported and counted without ending the run, and turns
 * the exit code to 1 at the end.
 */
#include "cli/firmware_commands.h"

#include "model/message_json.h"
#include "model/upgrade_info.h"
#include "network/dev_info_cache.h"
#include "network/endpoints.h"
#include "repository/update_server_client.h"
#include "upgrade/model/upgrade_plan.h"
#include "util/common_util.h"
#include "util/preferences.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <utility>

using namespace std::chrono_literals;

namespace {

// Applies to each telescope's query, not to the whole run: three silent queries can take 90 s.
constexpr std::chrono::milliseconds kDefaultQueryTimeout = 30s;

int usage(CliContext& ctx) {
  ctx.err << "usage: telvane-cli firmware list [--json] | check [--sn SN] [--json] | "
             "download [--sn SN]"
          << Qt::endl;
  return 2;
}

// One query's end, kept by a shared state that outlives a caller that stopped waiting.
struct QueryRun {
  std::optional<VersionInfo> info;
  std::exception_ptr error;
  // Set after a result as well as after an exception, so false means that the wait was cut short.
  bool done = false;
  // Turns null when query() returns and its loop is destroyed, so a late answer finds nothing to
  // quit.
  QPointer<QEventLoop> loop;
};

// Both parameters are taken by value so that they live in the coroutine's frame; query() may have
// returned long before the answer comes.
QCoro::Task<> driveQuery(QCoro::Task<VersionInfo> task, std::shared_ptr<QueryRun> run) {
  try {
    run->info = co_await task;
  } catch (...) {
    // Nobody awaits this task, so an exception that escaped would go unnoticed. It is kept here
    // for query() to turn into text.
    run->error = std::current_exception();
  }
  run->done = true;
  if (run->loop) run->loop->quit();
}

// Runs the version query of one telescope to its end, --timeout or Ctrl+C. The result, or the
// failure text in `error`.
std::optional<VersionInfo> query(CliContext& ctx, std::shared_ptr<UpdateServerClient> repository,
                                 const StatusInfo& device, QString* error) {
  QEventLoop loop;
  auto run = std::make_shared<QueryRun>();
  run->loop = &loop;
  auto driver = driveQuery(
      upgrade_plan::queryLatest(std::move(repository),
                                GetLatestVersionRequested{device.cameraName, device.motorName,
                                                          device.firmwareVer, device.motorVer}),
      run);
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  limit.start(ctx.timeout.value_or(kDefaultQueryTimeout));
  // The signal handler only sets a flag and cannot wake the event loop, so this timer looks at the
  // flag ten times a second.
  QTimer stopPoll;
  QObject::connect(&stopPoll, &QTimer::timeout, &loop, [&] {
    if (cliStopRequested()) loop.quit();
  });
  stopPoll.start(100);
  // The coroutine starts at once and may be finished already. Its quit() would then have reached a
  // loop that was not running and had no effect, and exec() would wait for the whole limit.
  if (!run->done) loop.exec();
  if (!run->done) {
    *error = cliStopRequested() ? QStringLiteral("interrupted")
                                : QStringLiteral("the update server gave no answer in time");
    return std::nullopt;
  }
  if (run->error) {
    *error = upgrade_plan::queryFailureText(run->error);
    return std::nullopt;
  }
  *error = upgrade_plan::versionProblem(*run->info);
  // An answer that arrived still counts as a failure when versionProblem() returns text. On
  // success the caller's error text is left empty.
  if (!error->isEmpty()) return std::nullopt;
  return run->info;
}

// The telescopes to work on: all of "devInfoList", or the one with --sn.
std::optional<QList<StatusInfo>> devicesFor(CliContext& ctx, const std::optional<QString>& sn) {
  QList<StatusInfo> devices = DevInfoCache::load(Preferences::instance());
  // Without --sn an empty cache yields an empty list, not nullopt. Only an SN that is not found is
  // an error, already reported here when the callers return 1.
  if (!sn) return devices;
  QList<StatusInfo> chosen;
  for (const StatusInfo& d : devices)
    if (d.sn == *sn) chosen << d;
  if (chosen.isEmpty()) {
    ctx.err << "telvane-cli: no telescope with SN " << *sn << " in the list of telescopes seen"
            << Qt::endl;
    return std::nullopt;
  }
  return chosen;
}

// Text for the terminal: "-" for nothing, quoted as JSON when it holds blanks or quotes.
QString shown(const QString& text) {
  // Keeps the columns of a line separable: an empty name still fills its place, and a name such as
  // Sky One is printed inside quotes.
  if (text.isEmpty()) return QStringLiteral("-");
  if (text.contains(QLatin1Char(' ')) || text.contains(QLatin1Char('"')))
    return message_json::compact(message_json::text(text));
  return text;
}

int runList(CliContext& ctx) {
  const QList<StatusInfo> devices = DevInfoCache::load(Preferences::instance());
  if (ctx.json) {
    Json list = Json::array();
    for (const StatusInfo& d : devices) list.push_back(d.toJson());
    ctx.out << message_json::compact(list) << Qt::endl;
    return 0;
  }
  // Goes to stderr, so a script reading stdout gets no lines rather than a sentence. With --json
  // an empty list is printed as an empty array instead.
  if (devices.isEmpty()) ctx.err << "No telescope has been seen on this PC yet." << Qt::endl;
  for (const StatusInfo& d : devices)
    ctx.out << shown(d.deviceName) << "  SN " << shown(d.sn) << "  camera " << shown(d.cameraName)
            << " " << shown(d.firmwareVer) << "  motor " << shown(d.motorName) << " "
            << shown(d.motorVer) << '\n';
  ctx.out.flush();
  return 0;
}

// Each runner calls this once and shares the client between all its telescopes.
std::shared_ptr<UpdateServerClient> repositoryFor(const CliContext&) {
  return std::make_shared<UpdateServerClient>();
}

int runCheck(CliContext& ctx, const std::optional<QString>& sn) {
  const auto devices = devicesFor(ctx, sn);
  if (!devices) return 1;
  const auto repository = repositoryFor(ctx);
  int failures = 0;
  Json all = Json::array();
  // The stop flag stays set after Ctrl+C, so the loop still visits the remaining telescopes, but
  // each unanswered query ends as "interrupted" after about 100 ms.
  for (const StatusInfo& d : *devices) {
    QString error;
    const auto info = query(ctx, repository, d, &error);
    if (!info) {
      ++failures;
      ctx.err << "telvane-cli: " << shown(d.deviceName) << " (SN " << shown(d.sn) << "): " << error
              << Qt::endl;
      // A failed telescope keeps its place in the array, with "error" where the others have
      // "parts".
      if (ctx.json)
        all.push_back({{"deviceName", d.deviceName.toStdString()},
                       {"sn", d.sn.toStdString()},
                       {"error", error.toStdString()}});
      continue;
    }
    // Puts camera and motor into the same shape so that one loop reports both. The installed
    // versions come from the query's result, not from the cached device entry.
    const struct {
      const char* part;
      QString name;
      QString installed;
      std::optional<MAINVER> package;
    } parts[] = {
        {"camera", info->CAMERA_NAME.value_or(QString()), info->cameraFirmwareVersion,
         info->MAIN_VER},
        {"motor", info->MOTOR_NAME.value_or(QString()), info->motorFirmwareVersion, info->MCU_VER}};
    Json partsJson = Json::array();
    for (const auto& p : parts) {
      const QString available = upgrade_plan::serverVersion(p.package);
      const bool needed = upgrade_plan::needsUpdate(p.package, p.installed);
      if (ctx.json) {
        partsJson.push_back({{"part", p.part},
                             {"name", p.name.toStdString()},
                             {"installed", p.installed.toStdString()},
                             {"available", available.toStdString()},
                             {"update", needed}});
      } else {
        ctx.out << shown(d.deviceName) << "  SN " << shown(d.sn) << "  " << p.part << " "
                << shown(p.name) << "  installed " << shown(p.installed) << "  available "
                << shown(available) << "  " << (needed ? "update needed" : "up to date") << '\n';
      }
    }
    if (ctx.json)
      all.push_back({{"deviceName", d.deviceName.toStdString()},
                     {"sn", d.sn.toStdString()},
                     {"parts", partsJson}});
  }
  // Printed once after the loop, so that stdout holds a single JSON array even when some queries
  // failed.
  if (ctx.json) ctx.out << message_json::compact(all) << '\n';
  ctx.out.flush();
  // Only failed queries count here: a telescope that needs an update still gives exit 0.
  return failures ? 1 : 0;
}

// Progress on stderr: at most one line a second, and the last count.
class ProgressLines {
 public:
  explicit ProgressLines(QTextStream& err) : _err(err) {}
  void show(qint64 received, qint64 total) {
    _last = {received, total};
    // The first count is printed at once, as the clock is not valid yet. A count less than 1000 ms
    // after the last printed one is only stored, and finish() prints the newest.
    if (_clock.isValid() && _clock.elapsed() < 1000) return;
    _clock.restart();
    print();
  }
  void finish() {
    if (_last.first >= 0) print();
  }

 private:
  void print() {
    _err << "  " << CommonUtil::convertToReadableSize(_last.first) << " / "
         << CommonUtil::convertToReadableSize(_last.second) << Qt::endl;
  }
  QTextStream& _err;
  QElapsedTimer _clock;
  // A negative first number means that show() was never called; finish() then prints nothing for a
  // download that ended before any progress.
  std::pair<qint64, qint64> _last{-1, 0};
};

// Downloads what `plan` asks for to its end (Ctrl+C cancels); the failure text, empty on
// success.
QString download(CliContext& ctx, const std::shared_ptr<UpdateServerClient>& repository,
                 const DownloadUpgradeFiles& plan) {
  QEventLoop loop;
  struct End {
    bool over = false;
    QString error;
  };
  // The end callbacks share ownership of this result and hold the loop through a QPointer, so
  // neither depends on this function's stack frame.
  auto end = std::make_shared<End>();
  ProgressLines progress(ctx.err);
  QPointer<QEventLoop> wait(&loop);
  auto running = repository->downloadUpgradeFiles(
      plan.cameraName, plan.cameraPackage, plan.motorPackage, plan.motorName,
      [end, wait](const QString& message) {
        end->over = true;
        // An empty return value means success to the caller, so a failure without a message needs
        // a text of its own.
        end->error = message.isEmpty() ? QStringLiteral("Download failed!") : message;
        if (wait) wait->quit();
      },
      [&progress](qint64 received, qint64 total) { progress.show(received, total); },
      [end, wait] {
        end->over = true;
        if (wait) wait->quit();
      });
  QTimer stopPoll;
  bool stopped = false;
  QObject::connect(&stopPoll, &QTimer::timeout, &loop, [&] {
    if (!cliStopRequested() || stopped) return;
    // The timer keeps firing while the cancelled download winds down; this makes the cancel
    // request go out once. The loop is not quit here but by the end callback that follows.
    stopped = true;
    repository->cancelDownload();
  });
  stopPoll.start(100);
  // Skipped when a callback has already fired, since nothing would quit the loop any more. No
  // timer limits this wait: --timeout covers the version query only.
  if (!end->over) loop.exec();
  progress.finish();
  return end->error;
}

int runDownload(CliContext& ctx, const std::optional<QString>& sn) {
  const auto devices = devicesFor(ctx, sn);
  if (!devices) return 1;
  // Reached only without --sn, because an SN that is not found gives nullopt above. Having nothing
  // to do is not a failure, hence exit 0.
  if (devices->isEmpty()) {
    ctx.err << "No telescope has been seen on this PC yet: connect to it once first." << Qt::endl;
    return 0;
  }
  const auto repository = repositoryFor(ctx);
  int failures = 0;
  for (const StatusInfo& d : *devices) {
    const QString who =
        shown(d.deviceName) + QStringLiteral(" (SN ") + shown(d.sn) + QLatin1Char(')');
    QString error;
    const auto info = query(ctx, repository, d, &error);
    if (!info) {
      ++failures;
      ctx.err << "telvane-cli: " << who << ": " << error << Qt::endl;
      continue;
    }
    const auto plan = upgrade_plan::downloadFor(*info);
    // No plan means that there is nothing to fetch, which counts as success.
    if (!plan) {
      ctx.out << who << ": the current device software has the latest version." << Qt::endl;
      continue;
    }
    // Headings and progress go to stderr and leave stdout to the results.
    ctx.err << who << ": downloading" << Qt::endl;
    error = download(ctx, repository, *plan);
    if (!error.isEmpty()) {
      ++failures;
      ctx.err << "telvane-cli: " << who << ": " << error << Qt::endl;
      continue;
    }
    // What was recorded for the parts just downloaded.
    const QList<UpgradeInfo> records = UpgradeInfo::listFromText(
        Preferences::instance().getString(QString::fromLatin1(UpgradeInfo::kPreferencesKey)));
    // The stored list can also hold other records, so one is shown only if its type and name match
    // a package in this plan. With a plan for the motor alone, a camera record is passed over even
    // when its name matches.
    for (const UpgradeInfo& r : records) {
      const bool camera = r.type == QLatin1String("camera") && plan->cameraPackage &&
                          r.name == plan->cameraName.value_or(QString());
      const bool motor = r.type == QLatin1String("motor") && plan->motorPackage &&
                         r.name == plan->motorName.value_or(QString());
      if (camera || motor)
        ctx.out << who << ": recorded " << r.type << " " << r.name << " " << shown(r.ver) << " md5 "
                << shown(r.md5) << " " << r.path << '\n';
    }
    // Brings these records out before the next telescope's progress starts on stderr.
    ctx.out.flush();
  }
  return failures ? 1 : 0;
}

}  // namespace

int runFirmware(CliContext& ctx) {
  QStringList args = ctx.args;
  std::optional<QString> sn;
  // Only the first --sn is taken out. In "check --sn A --sn B" three arguments remain, and the
  // size test below rejects them.
  const qsizetype at = args.indexOf(QStringLiteral("--sn"));
  if (at >= 0) {
    if (at + 1 >= args.size()) return usage(ctx);
    sn = args.at(at + 1);
    args.remove(at, 2);
  }
  if (args.size() != 1) return usage(ctx);
  const QString sub = args.first();
  // "list" with --sn and "download" with --json fall through to the usage error, so an option that
  // would have no effect is not silently ignored.
  if (sub == QLatin1String("list") && !sn) return runList(ctx);
  if (sub == QLatin1String("check")) return runCheck(ctx, sn);
  if (sub == QLatin1String("download") && !ctx.json) return runDownload(ctx, sn);
  return usage(ctx);
}
