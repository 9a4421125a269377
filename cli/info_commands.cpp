/*
 * Connects to the telescope through the shared command client and prints what it sends, either one
 * device report and status or a running log. Both commands attach their handlers to a local event
 * loop first, then start the connection detached and block in the loop until a handler or timer
 * ends it. The handlers capture local variables while the client is shared, so they are cut off
 * before the connection is closed.
 */
#include "cli/info_commands.h"

#include "event/update_mobile_info.h"
#include "event/update_status_info.h"
#include "model/message_json.h"
#include "network/cmd_client_impl.h"
#include "network/endpoints.h"
#include "util/detached_task.h"
#include "util/event_bus.h"
#include "util/timings.h"

#include <QEventLoop>
#include <QTimer>

#include <optional>

using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kDefaultInfoTimeout = 30s;

// The 'g' format drops trailing zeros: 30000 ms gives "30" and 1500 ms gives "1.5".
QString secondsText(std::chrono::milliseconds d) {
  return QString::number(static_cast<double>(d.count()) / 1000.0, 'g', 6);
}

// Text for the terminal: the value as it is, quoted as JSON when it holds blanks or quotes.
QString shown(const QString& value) {
  // The equals sign is quoted too because monitor prints key=value pairs. An empty value becomes a
  // visible pair of quotes.
  if (value.isEmpty() || value.contains(QLatin1Char(' ')) || value.contains(QLatin1Char('"')) ||
      value.contains(QLatin1Char('=')))
    return message_json::compact(message_json::text(value));
  return value;
}

// The keys of a report that carry something, "cmd" left out.
Json reportFields(const CmdTele& report) {
  Json fields = Json::object();
  // Needs a name of its own: items() refers to this object, and a temporary could be gone before
  // the loop body runs.
  const Json all = report.toJson();
  for (const auto& [key, value] : all.items()) {
    if (key == "cmd" || value.is_null()) continue;
    // Only null, empty strings and empty arrays are dropped. A 0 or false is a real value and
    // stays.
    if (value.is_string() && value.get_ref<const std::string&>().empty()) continue;
    if (value.is_array() && value.empty()) continue;
    fields[key] = value;
  }
  return fields;
}

Json statusJson(const MobileInfo& m) {
  return m.toJson();
}

QString percent(const QString& v) {
  return v.isEmpty() ? QStringLiteral("-") : v + QStringLiteral(" %");
}

// Codes other than "1" and "2" are printed as received, so an unexpected state stays visible.
QString motorLink(const QString& v) {
  if (v == QLatin1String("1")) return QStringLiteral("connected");
  if (v == QLatin1String("2")) return QStringLiteral("disconnected");
  return v.isEmpty() ? QStringLiteral("-") : v;
}

void printInfo(CliContext& ctx, const StatusInfo& device, const MobileInfo& status) {
  if (ctx.json) {
    Json j = Json::object();
    j["device"] = device.toJson();
    j["status"] = statusJson(status);
    ctx.out << message_json::compact(j) << Qt::endl;
    return;
  }
  // Pads the label to 18 characters to align the values: "Battery" is followed by 11 blanks.
  const auto line = [&](const char* label, const QString& value) {
    ctx.out << QString::fromLatin1(label).leftJustified(18) << value << Qt::endl;
  };
  line("Telescope", device.deviceName);
  line("Serial number", device.sn);
  line("Camera", device.cameraName);
  line("Camera firmware", device.firmwareVer);
  line("Motor", device.motorName);
  line("Motor firmware", device.motorVer);
  line("Battery", percent(status.staSysBattery));
  line("Storage", percent(status.staStorage));
  line("Wi-Fi quality", percent(status.staWifiLinkQuality));
  line("Motor link", motorLink(status.staMotor));
}

}  // namespace

int runInfo(CliContext& ctx) {
  CmdClientImpl& client = CmdClientImpl::shared();
  // Used in the messages only; connect() below is given the plain address.
  const QString url = Endpoints::commandUrl(ctx.deviceIp);
  const auto limit = ctx.timeout.value_or(kDefaultInfoTimeout);

  QEventLoop loop;
  std::optional<StatusInfo> device;
  std::optional<MobileInfo> status;
  bool connected = false;
  QString failure;
  // The two reports may come in either order, so both handlers call this and the second one to
  // arrive ends the wait.
  const auto check = [&] {
    if (device && status) loop.exit(0);
  };
  auto onDevice = eventBus().subscribe<UpdateStatusInfo>(&loop, [&](const UpdateStatusInfo& e) {
    device = e.statusInfo;
    check();
  });
  auto onStatus = eventBus().subscribe<UpdateMobileInfo>(&loop, [&](const UpdateMobileInfo& e) {
    // The first status is kept, while a newer device report replaces the older one as long as the
    // loop runs.
    if (!status) status = e.mobileInfo;
    check();
  });
  QObject::connect(&client, &CmdClient::connected, &loop, [&] {
    // Lets the timeout message tell a telescope that never answered from one that connected but
    // did not send both reports.
    connected = true;
    // As the home shell does on opening: the status report need not wait for "start_status".
    client.sendStrToServer(QStringLiteral("get_status"));
  });
  // The client may give up on its own before the limit below runs out; its number of attempts then
  // goes into the message.
  QObject::connect(&client, &CmdClient::connectFailed, &loop, [&] {
    failure = QStringLiteral("no telescope answered at %1 (gave up after %2 attempts)")
                  .arg(url)
                  .arg(client.reconnectAttempts());
    loop.exit(1);
  });
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    failure = connected ? QStringLiteral(
                              "the telescope at %1 sent no device information and status "
                              "within %2 s")
                              .arg(url, secondsText(limit))
                        : QStringLiteral("no telescope answered at %1 within %2 s")
                              .arg(url, secondsText(limit));
    loop.exit(1);
  });
  // One limit covers connecting and waiting for both reports together.
  timer.start(limit);

  // Started only after all handlers are attached, so that no early signal is missed.
  startDetached(&client, "connect", client.connect(ctx.deviceIp, true));
  const int rc = loop.exec();
  // leaveTelescope() runs an event loop of its own, in which the client's signals would still
  // reach the lambdas above.
  QObject::disconnect(&client, nullptr, &loop, nullptr);
  leaveTelescope(client);
  if (rc != 0) {
    ctx.err << "telvane-cli: " << failure << Qt::endl;
    return 1;
  }
  // The loop exits with 0 only from check(), which has seen both values, so they can be
  // dereferenced.
  printInfo(ctx, *device, *status);
  return 0;
}

int runMonitor(CliContext& ctx) {
  CmdClientImpl& client = CmdClientImpl::shared();
  const QString url = Endpoints::commandUrl(ctx.deviceIp);
  QEventLoop loop;
  // Stays 0 when the user or --timeout ends the monitoring; only a failed connection changes it.
  int exitCode = 0;

  // Each line is flushed at once, so a program reading from a pipe sees events as they happen.
  const auto emitLine = [&](const QString& text, const Json& json) {
    if (ctx.json)
      ctx.out << message_json::compact(json) << Qt::endl;
    else
      ctx.out << text << Qt::endl;
  };
  // Holds the last printed state for the duplicate test. "reconnecting" is exempt, so repeated
  // attempts show: disconnected, disconnected, reconnecting, reconnecting, connected gives four
  // lines.
  QString lastLink;
  const auto link = [&](const QString& what) {
    // The client may report the same state twice in a row (a silent link is declared down when
    // it is closed and again when its stream ends); one line per change.
    if (what != QLatin1String("reconnecting") && what == lastLink) return;
    lastLink = what;
    Json j = Json::object();
    j["event"] = what.toStdString();
    emitLine(what, j);
  };
  QObject::connect(&client, &CmdClient::connected, &loop,
                   [&] { link(QStringLiteral("connected")); });
  QObject::connect(&client, &CmdClient::disconnected, &loop,
                   [&] { link(QStringLiteral("disconnected")); });
  QObject::connect(&client, &CmdClient::reconnecting, &loop,
                   [&] { link(QStringLiteral("reconnecting")); });
  QObject::connect(&client, &CmdClient::connectFailed, &loop, [&] {
    link(QStringLiteral("failed"));
    ctx.err << "telvane-cli: no telescope answered at " << url << Qt::endl;
    exitCode = 1;
    loop.quit();
  });
  QObject::connect(&client, &CmdClientImpl::reportReceived, &loop, [&](const CmdTele& report) {
    const Json fields = reportFields(report);
    // Builds one line per report, such as: report x a=1 b="p q". Values that are not strings
    // appear as compact JSON.
    QString text = QStringLiteral("report ") + shown(report.cmd);
    for (const auto& [key, value] : fields.items()) {
      text += QLatin1Char(' ') + QString::fromStdString(key) + QLatin1Char('=') +
              (value.is_string() ? shown(QString::fromStdString(value.get<std::string>()))
                                 : message_json::compact(value));
    }
    Json j = Json::object();
    j["event"] = "report";
    j["cmd"] = report.cmd.toStdString();
    // Nested under its own key, so a report field called "event" cannot overwrite the one set
    // above.
    j["fields"] = fields;
    emitLine(text, j);
  });
  // A dropped frame is only logged; monitoring goes on.
  QObject::connect(&client, &CmdClientImpl::frameDropped, &loop, [&](const QString& error) {
    Json j = Json::object();
    j["event"] = "dropped";
    j["error"] = error.toStdString();
    emitLine(QStringLiteral("dropped ") + error, j);
  });

  QTimer stopPoll;
  QObject::connect(&stopPoll, &QTimer::timeout, &loop, [&] {
    if (cliStopRequested()) loop.quit();
  });
  stopPoll.start(100ms);
  // Without --timeout nothing but a stop request or a failed connection ends the loop.
  if (ctx.timeout) QTimer::singleShot(*ctx.timeout, &loop, &QEventLoop::quit);

  startDetached(&client, "connect", client.connect(ctx.deviceIp, true));
  loop.exec();
  // Also keeps the closing below from printing a last "disconnected" line.
  QObject::disconnect(&client, nullptr, &loop, nullptr);
  leaveTelescope(client);
  return exitCode;
}
