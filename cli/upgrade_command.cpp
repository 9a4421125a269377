/*
 * Runs one firmware upgrade from the command line and turns its course into text or JSON lines. A
 * run connects the shared command client and blocks in its own event loop, while every state
 * change of the bloc is compared with the previous state to find what is new. Device information
 * leads to the printed plan and the start of the package server, the prepare status to the
 * question, and the two upgrading statuses to percentages. The first failure or finish leaves the
 * loop with the exit code. The client outlives the run, so the run drops its connections to it
 * before returning.
 */
#include "cli/upgrade_command.h"

#include "model/message_json.h"
#include "network/cmd_client_impl.h"
#include "network/endpoints.h"
#include "repository/scopelink_client.h"
#include "telescope_home/bloc/telescope_home_bloc.h"
#include "telescope_home/model/firmware_file_server.h"
#include "telescope_home/model/telescope_rules.h"
#include "telescope_home/telescope_home_controller.h"
#include "util/detached_task.h"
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
  // Text mode prints the sentence alone; the event name and the fields appear only with --json, so
  // a fact both kinds of reader need has to be passed in both forms.
  if (!ctx.json) {
    ctx.out << text << Qt::endl;
    return;
  }
  Json j = Json::object();
  j["event"] = event;
  // Copied after the event name, so a field that is itself called "event" would replace it.
  for (auto& [key, value] : fields.items()) j[key] = value;
  ctx.out << message_json::compact(j) << Qt::endl;
}

// With name "motor", installed "1.0" and ver "1.2" this gives "motor 1.0 -> 1.2".
QString partText(const UpgradeInfo& p, const QString& installed) {
  return p.name + QStringLiteral(" ") + installed + QStringLiteral(" -> ") + p.ver;
}

bool confirmed(CliContext& ctx) {
  ctx.err << "Do you want to upgrade now? Do not turn off the power during the upgrade process! "
             "[y/N] "
          << Qt::flush;
  QTextStream stdinStream(stdin);
  QTextStream& in = confirmationInput ? *confirmationInput : stdinStream;
  // End of input yields an empty string, which counts as no, as does everything except "y" and
  // "yes" in any letter case.
  const QString answer = in.readLine().trimmed().toLower();
  // Without a person typing Enter at a terminal nothing ends the prompt's line, so the newline is
  // written here.
  if (confirmationInput || !isatty(STDIN_FILENO)) ctx.err << Qt::endl;
  return answer == QLatin1String("y") || answer == QLatin1String("yes");
}

// One run of `upgrade`: the telescope tab's owner drives the upgrade (the reports, the link, the
// package choice, the time limits); this follows its state, prints the steps and asks to go on.
class UpgradeRun {
 public:
  UpgradeRun(CliContext& ctx, bool yes);
  // Runs until the end; 0 on success or when nothing is newer, 1 with failure() otherwise.
  int exec();
  const QString& failure() const { return _failure; }

 private:
  enum class Phase { waitingForDevice, upgrading, confirmingVersions, done };

  void fail(const QString& text);
  void finish();
  void onState();
  void onDeviceInfo(const StatusInfo& device);
  void onServer(const TelescopeHomeState& now, const TelescopeHomeState& was);
  void onUpgrade(const TelescopeHomeState& now, bool statusChanged);
  void onStep(const TelescopeHomeState& now, bool statusChanged);
  void startLimits();

  CliContext& _ctx;
  const bool _yes;
  CmdClientImpl& _client;
  const QString _url;
  TelescopeHomeController _controller;
  // Bound to the bloc inside _controller, and _last is read from it, so these members must stay
  // declared in this order.
  TelescopeHomeBloc& _bloc;
  // Also the context object of the connections and timer callbacks. It is destroyed before
  // _controller, so a state change during the controller's teardown no longer reaches onState().
  QEventLoop _loop;
  QString _failure;
  Phase _phase = Phase::waitingForDevice;
  TelescopeHomeState _last;
  // The percentage printed last in the current step; -1 means none yet, so it matches no real
  // value.
  int _lastPercent = -1;
  QTimer _deviceTimer;
  QTimer _limit;
};

TelescopeHomeBloc* blocFor(const QString& deviceIp) {
  return new TelescopeHomeBloc(
      std::make_shared<ScopeLinkClient>(Endpoints::fileServiceRoot(deviceIp)));
}

UpgradeRun::UpgradeRun(CliContext& ctx, bool yes)
    : _ctx(ctx),
      _yes(yes),
      _client(CmdClientImpl::shared()),
      _url(Endpoints::commandUrl(ctx.deviceIp)),
      _controller(blocFor(ctx.deviceIp)),
      _bloc(*_controller.bloc()),
      _last(_bloc.state()) {
  QObject::connect(&_bloc, &BlocBase::stateChanged, &_loop, [this] { onState(); });
  // Asking on each connected signal means that a connection made anew requests the device
  // information again.
  QObject::connect(&_client, &CmdClient::connected, &_loop, [this] { _client.sendDevInfo(); });
  QObject::connect(&_client, &CmdClient::connectFailed, &_loop,
                   [this] { fail(QStringLiteral("no telescope answered at ") + _url); });
}

int UpgradeRun::exec() {
  _controller.start();
  startLimits();
  startDetached(&_client, "connect", _client.connect(_ctx.deviceIp, true));
  const int rc = _loop.exec();
  // The shared client stays alive after this run, and its later signals, such as those from
  // leaving the telescope, must not call back into this object.
  QObject::disconnect(&_client, nullptr, &_loop, nullptr);
  return rc;
}

// Without --timeout only the wait for the device information is limited, to 30 s. With it, both
// timers get the same span: one guards that first wait, the other the whole run.
void UpgradeRun::startLimits() {
  _deviceTimer.setSingleShot(true);
  QObject::connect(&_deviceTimer, &QTimer::timeout, &_loop, [this] {
    if (_phase == Phase::waitingForDevice)
      fail(QStringLiteral("the telescope at %1 sent no device information").arg(_url));
  });
  _deviceTimer.start(_ctx.timeout.value_or(kDeviceInfoTimeout));
  if (!_ctx.timeout) return;
  _limit.setSingleShot(true);
  QObject::connect(&_limit, &QTimer::timeout, &_loop, [this] {
    fail(QStringLiteral("gave up after --timeout; the telescope may still be upgrading"));
  });
  _limit.start(*_ctx.timeout);
}

void UpgradeRun::fail(const QString& text) {
  // The first outcome stands: a timer or signal that fires after finish() cannot turn a success
  // into a failure, and a second failure does not replace the first text.
  if (!_failure.isEmpty() || _phase == Phase::done) return;
  _failure = text.isEmpty() ? tr::kUpgradeFailed : text;
  _phase = Phase::done;
  _loop.exit(1);
}

void UpgradeRun::finish() {
  if (_phase == Phase::done) return;
  _phase = Phase::done;
  _loop.exit(0);
}

void UpgradeRun::onState() {
  const TelescopeHomeState now = _bloc.state();
  const TelescopeHomeState was = _last;
  // Stored before the handlers run, so a state change that arrives while one of them is still
  // working is compared with this state and not reported twice.
  _last = now;
  if (now.statusInfo && now.statusInfo != was.statusInfo) onDeviceInfo(*now.statusInfo);
  onServer(now, was);
  onUpgrade(now, now.upgradeStatus != was.upgradeStatus);
}

void UpgradeRun::onDeviceInfo(const StatusInfo& device) {
  // After a successful upgrade the next changed device information holds the closing report and
  // ends the run.
  if (_phase == Phase::confirmingVersions) {
    say(_ctx, "versions",
        QStringLiteral("Now: camera firmware %1, motor firmware %2")
            .arg(device.firmwareVer, device.motorVer),
        Json{{"firmware", message_json::text(device.firmwareVer)},
             {"motor", message_json::text(device.motorVer)}});
    return finish();
  }
  // Device information that arrives during the upgrade is ignored, so the plan is printed and the
  // server started only once.
  if (_phase != Phase::waitingForDevice) return;
  // The owner has made its choice for this device information before this runs.
  const tr::UpgradeChoice& choice = _controller.upgradeChoice();
  if (!choice.offered()) {
    say(_ctx, "nothing",
        QStringLiteral("No downloaded package is newer than the telescope's firmware (camera "
                       "%1, motor %2).")
            .arg(device.firmwareVer, device.motorVer));
    return finish();
  }
  if (choice.motor)
    say(_ctx, "plan", QStringLiteral("Motor: ") + partText(*choice.motor, device.motorVer),
        Json{{"part", "motor"}, {"version", message_json::text(choice.motor->ver)}});
  if (choice.camera)
    say(_ctx, "plan", QStringLiteral("Camera: ") + partText(*choice.camera, device.firmwareVer),
        Json{{"part", "camera"}, {"version", message_json::text(choice.camera->ver)}});
  // Set before the event is added, so that the device timer finds the wait over and states caused
  // by the event are not taken for the first device information.
  _phase = Phase::upgrading;
  _bloc.add(StartHttpd{});
}

void UpgradeRun::onServer(const TelescopeHomeState& now, const TelescopeHomeState& was) {
  if (now.startHttpdStatus == was.startHttpdStatus) return;
  if (now.startHttpdStatus == StartHttpdStatus::failure) return fail(now.message);
  if (now.startHttpdStatus == StartHttpdStatus::success && _bloc.fileServer())
    say(_ctx, "server", QStringLiteral("Serving the packages at ") + _bloc.fileServer()->baseUrl(),
        Json{{"url", _bloc.fileServer()->baseUrl().toStdString()}});
}

void UpgradeRun::onUpgrade(const TelescopeHomeState& now, bool statusChanged) {
  switch (now.upgradeStatus) {
    case UpgradeStatus::prepare:
      if (!statusChanged) break;
      // This blocks until a line is read; a refusal ends the run with exit code 1 before
      // StartUpgrade is added.
      if (!_yes && !confirmed(_ctx))
        return fail(QStringLiteral("not confirmed; nothing was upgraded"));
      _bloc.add(StartUpgrade{UpgradeStatus::mcuUpgrading, 0.0, QString()});
      break;
    case UpgradeStatus::mcuUpgrading:
    case UpgradeStatus::mainUpgrading:
      onStep(now, statusChanged);
      break;
    // Unlike failure, this status does not end the run: the message goes to stderr and to the
    // output, and later states are still followed.
    case UpgradeStatus::error:
      if (statusChanged) {
        _ctx.err << "telvane-cli: " << now.message << Qt::endl;
        say(_ctx, "skipped", now.message, Json{{"message", now.message.toStdString()}});
      }
      break;
    case UpgradeStatus::success:
      if (!statusChanged) break;
      say(_ctx, "success", tr::kUpgradeSuccess);
      // The owner asks for the device information again; it carries the new versions.
      _phase = Phase::confirmingVersions;
      // If no changed device information comes in time, the run still ends with 0, because the
      // upgrade itself has already succeeded.
      QTimer::singleShot(Timings::current().handshakeTimeout, &_loop, [this] {
        if (_phase == Phase::confirmingVersions) finish();
      });
      break;
    case UpgradeStatus::failure:
      if (statusChanged) fail(now.message);
      break;
    case UpgradeStatus::initial:
      break;
  }
}

void UpgradeRun::onStep(const TelescopeHomeState& now, bool statusChanged) {
  const bool motor = now.upgradeStatus == UpgradeStatus::mcuUpgrading;
  if (statusChanged) {
    // A new step starts afresh, so the camera's first percentage is printed even when it equals
    // the motor's last one.
    _lastPercent = -1;
    say(_ctx, "step",
        motor ? QStringLiteral("Upgrading motor, please wait...")
              : QStringLiteral("Upgrading camera, please wait..."),
        Json{{"part", motor ? "motor" : "camera"}});
  }
  // Rounds to the nearest whole percent: 0.426 becomes 43.1 and is cut to 43. States that round to
  // the number already printed add no line, and neither does a zero arriving together with the
  // step line.
  const int percent = static_cast<int>(now.progress * 100 + 0.5);
  if (percent == _lastPercent || (percent == 0 && statusChanged)) return;
  _lastPercent = percent;
  say(_ctx, "progress",
      QStringLiteral("%1 %2 %")
          .arg(motor ? QStringLiteral("motor") : QStringLiteral("camera"))
          .arg(percent),
      Json{{"part", motor ? "motor" : "camera"}, {"percent", percent}});
}

}  // namespace

// Only the pointer is kept, so the stream must live until it is replaced or no further run can
// ask.
void setUpgradeConfirmationInput(QTextStream* input) {
  confirmationInput = input;
}

int runUpgrade(CliContext& ctx) {
  bool yes = false;
  for (const QString& a : std::as_const(ctx.args)) {
    if (a == QLatin1String("--yes")) {
      yes = true;
    } else {
      // Any argument left here other than --yes ends with 2 before a connection is attempted.
      ctx.err << "usage: telvane-cli upgrade [--yes] [--json] [--firmware-port N]" << Qt::endl;
      return 2;
    }
  }
  int rc = 0;
  QString failure;
  {
    // The block destroys the run, with its controller and timers, before the telescope is left;
    // the failure text is copied out first because failure() refers to a member of the run.
    UpgradeRun run(ctx, yes);
    rc = run.exec();
    failure = run.failure();
  }
  leaveTelescope(CmdClientImpl::shared());
  if (rc != 0) {
    ctx.err << "telvane-cli: " << failure << Qt::endl;
    return 1;
  }
  return 0;
}
