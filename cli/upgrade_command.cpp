#include "cli/upgrade_command.h"

#include "event/update_pc_firmware_update_info.h"
#include "event/update_status_info.h"
#include "model/message_json.h"
#include "network/cmd_client_impl.h"
#include "network/endpoints.h"
#include "repository/scopelink_client.h"
#include "telescope_home/bloc/telescope_home_bloc.h"
#include "telescope_home/model/firmware_file_server.h"
#include "telescope_home/model/telescope_rules.h"
#include "util/event_bus.h"
#include "util/timings.h"

#include <QEventLoop>
#include <QTimer>

#include <unistd.h>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;
namespace tr = telescope_rules;

namespace {

QTextStream* confirmationInput = nullptr;

constexpr std::chrono::milliseconds kDeviceInfoTimeout = 30s;

// One line of output: text, or with --json an object {"event": event, ...fields}.
void say(CliContext& ctx, const char* event, const QString& text, Json fields = Json::object()) {
  if (!ctx.json) {
    ctx.out << text << Qt::endl;
    return;
  }
  Json j = Json::object();
  j["event"] = event;
  for (auto& [key, value] : fields.items()) j[key] = value;
  ctx.out << message_json::compact(j) << Qt::endl;
}

QString partText(const UpgradeInfo& p, const QString& installed) {
  return p.name + QStringLiteral(" ") + installed + QStringLiteral(" -> ") + p.ver;
}

bool confirmed(CliContext& ctx) {
  ctx.err << "Do you want to upgrade now? Do not turn off the power during the upgrade process! "
             "[y/N] "
          << Qt::flush;
  QTextStream stdinStream(stdin);
  QTextStream& in = confirmationInput ? *confirmationInput : stdinStream;
  const QString answer = in.readLine().trimmed().toLower();
  if (confirmationInput || !isatty(STDIN_FILENO)) ctx.err << Qt::endl;
  return answer == QLatin1String("y") || answer == QLatin1String("yes");
}

}  // namespace

void setUpgradeConfirmationInput(QTextStream* input) {
  confirmationInput = input;
}

int runUpgrade(CliContext& ctx) {
  bool yes = false;
  for (const QString& a : std::as_const(ctx.args)) {
    if (a == QLatin1String("--yes")) {
      yes = true;
    } else {
      ctx.err << "usage: telvane-cli upgrade [--yes] [--json] [--firmware-port N]" << Qt::endl;
      return 2;
    }
  }

  CmdClientImpl& client = CmdClientImpl::shared();
  const QString url = Endpoints::commandUrl(ctx.deviceIp);
  TelescopeHomeBloc bloc(
      std::make_shared<ScopeLinkClient>(Endpoints::fileServiceRoot(ctx.deviceIp)));
  bloc.add(LoadCachedUpgradeRequested{});

  QEventLoop loop;
  QString failure;
  const auto fail = [&](const QString& text) {
    if (!failure.isEmpty()) return;
    failure = text.isEmpty() ? tr::kUpgradeFailed : text;
    loop.exit(1);
  };
  enum class Phase {
    waitingForDevice,
    upgrading,
    confirmingVersions,
    done
  } phase = Phase::waitingForDevice;

  auto onDevice = eventBus().subscribe<UpdateStatusInfo>(&loop, [&](const UpdateStatusInfo& e) {
    bloc.add(TelescopeHomeUpdateStatusInfo{e.statusInfo});
    if (phase == Phase::confirmingVersions) {
      say(ctx, "versions",
          QStringLiteral("Now: camera firmware %1, motor firmware %2")
              .arg(e.statusInfo.firmwareVer, e.statusInfo.motorVer),
          Json{{"firmware", message_json::text(e.statusInfo.firmwareVer)},
               {"motor", message_json::text(e.statusInfo.motorVer)}});
      phase = Phase::done;
      loop.exit(0);
      return;
    }
    if (phase != Phase::waitingForDevice) return;
    const tr::UpgradeChoice choice =
        tr::chooseUpgradePackages(bloc.state().upgradeInfoList, e.statusInfo);
    if (!choice.offered()) {
      say(ctx, "nothing",
          QStringLiteral("No downloaded package is newer than the telescope's firmware (camera "
                         "%1, motor %2).")
              .arg(e.statusInfo.firmwareVer, e.statusInfo.motorVer));
      phase = Phase::done;
      loop.exit(0);
      return;
    }
    if (choice.motor)
      say(ctx, "plan", QStringLiteral("Motor: ") + partText(*choice.motor, e.statusInfo.motorVer),
          Json{{"part", "motor"}, {"version", message_json::text(choice.motor->ver)}});
    if (choice.camera)
      say(ctx, "plan",
          QStringLiteral("Camera: ") + partText(*choice.camera, e.statusInfo.firmwareVer),
          Json{{"part", "camera"}, {"version", message_json::text(choice.camera->ver)}});
    phase = Phase::upgrading;
    bloc.add(SetCurrentUpgradeInfo{choice.camera, choice.motor});
    bloc.add(StartHttpd{});
  });
  auto onReport = eventBus().subscribe<UpdatePCFirmwareUpdateInfo>(
      &loop, [&](const UpdatePCFirmwareUpdateInfo& e) {
        for (const StartUpgrade& event :
             tr::upgradeEventsForReport(e.pcFirmwareUpdateInfo, bloc.state().upgradeStatus))
          bloc.add(event);
      });

  TelescopeHomeState last = bloc.state();
  int lastPercent = -1;
  QObject::connect(&bloc, &BlocBase::stateChanged, &loop, [&] {
    const TelescopeHomeState now = bloc.state();
    const TelescopeHomeState was = last;
    last = now;
    if (now.startHttpdStatus != was.startHttpdStatus) {
      if (now.startHttpdStatus == StartHttpdStatus::failure) return fail(now.message);
      if (now.startHttpdStatus == StartHttpdStatus::success && bloc.fileServer())
        say(ctx, "server",
            QStringLiteral("Serving the packages at ") + bloc.fileServer()->baseUrl(),
            Json{{"url", bloc.fileServer()->baseUrl().toStdString()}});
    }
    const bool statusChanged = now.upgradeStatus != was.upgradeStatus;
    switch (now.upgradeStatus) {
      case UpgradeStatus::prepare:
        if (!statusChanged) break;
        if (!yes && !confirmed(ctx))
          return fail(QStringLiteral("not confirmed; nothing was upgraded"));
        bloc.add(StartUpgrade{UpgradeStatus::mcuUpgrading, 0.0, QString()});
        break;
      case UpgradeStatus::mcuUpgrading:
      case UpgradeStatus::mainUpgrading: {
        const bool motor = now.upgradeStatus == UpgradeStatus::mcuUpgrading;
        if (statusChanged) {
          lastPercent = -1;
          say(ctx, "step",
              motor ? QStringLiteral("Upgrading motor, please wait...")
                    : QStringLiteral("Upgrading camera, please wait..."),
              Json{{"part", motor ? "motor" : "camera"}});
        }
        const int percent = static_cast<int>(now.progress * 100 + 0.5);
        if (percent != lastPercent && (percent > 0 || !statusChanged)) {
          lastPercent = percent;
          say(ctx, "progress",
              QStringLiteral("%1 %2 %")
                  .arg(motor ? QStringLiteral("motor") : QStringLiteral("camera"))
                  .arg(percent),
              Json{{"part", motor ? "motor" : "camera"}, {"percent", percent}});
        }
        break;
      }
      case UpgradeStatus::error:
        if (statusChanged) {
          ctx.err << "telvane-cli: " << now.message << Qt::endl;
          say(ctx, "skipped", now.message, Json{{"message", now.message.toStdString()}});
        }
        break;
      case UpgradeStatus::success:
        if (!statusChanged) break;
        say(ctx, "success", tr::kUpgradeSuccess);
        // The telescope reports its new versions in its device information.
        phase = Phase::confirmingVersions;
        client.sendDevInfo();
        QTimer::singleShot(Timings::current().handshakeTimeout, &loop, [&] {
          if (phase == Phase::confirmingVersions) loop.exit(0);
        });
        break;
      case UpgradeStatus::failure:
        if (statusChanged) fail(now.message);
        break;
      case UpgradeStatus::initial:
        break;
    }
  });

  client.onConnected = [&] { client.sendDevInfo(); };
  client.onConnectFailed = [&] { fail(QStringLiteral("no telescope answered at ") + url); };
  client.onDisconnected = [&] {
    if (phase == Phase::upgrading) fail(tr::kLinkLost);
  };
  client.onReconnecting = nullptr;

  QTimer deviceTimer;
  deviceTimer.setSingleShot(true);
  QObject::connect(&deviceTimer, &QTimer::timeout, &loop, [&] {
    if (phase == Phase::waitingForDevice)
      fail(QStringLiteral("the telescope at %1 sent no device information").arg(url));
  });
  deviceTimer.start(ctx.timeout.value_or(kDeviceInfoTimeout));
  QTimer limit;
  if (ctx.timeout) {
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
      fail(QStringLiteral("gave up after --timeout; the telescope may still be upgrading"));
    });
    limit.start(*ctx.timeout);
  }

  client.connect(ctx.deviceIp, true);
  const int rc = loop.exec();

  client.onConnected = nullptr;
  client.onConnectFailed = nullptr;
  client.onDisconnected = nullptr;
  const bool wasOpen = client.isConnected();
  client.disconnect();
  if (wasOpen) {
    QEventLoop wait;
    QObject::connect(&client, &CmdClientImpl::streamEnded, &wait, &QEventLoop::quit);
    QTimer::singleShot(Timings::current().closeGrace + 200ms, &wait, &QEventLoop::quit);
    wait.exec();
  }
  if (rc != 0) {
    ctx.err << "telvane-cli: " << failure << Qt::endl;
    return 1;
  }
  return 0;
}
