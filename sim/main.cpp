// telvane-sim: a simulated telescope on this machine, for trying the app and the command line
// without the real one. Prints the ports it listens on, one per line ("cmd-port 40123"), and
// runs until interrupted. Faults and values can be changed while it runs, one command per line
// on standard input.
#include "sim/media_generator.h"
#include "sim/simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <unistd.h>
#include <QSocketNotifier>
#endif

#include <cstdio>
#include <functional>
#include <map>
#include <optional>

namespace {

const char* const kControlHelp = R"(
Control, one command per line on standard input, while it runs:
  battery N | storage N | wifi-quality N   levels in percent for the next status reports
  motor 1|2                                motor link: 1 connected, 2 disconnected
  wifi-mode 1|2                            Wi-Fi band: 1 is 2.4 GHz, 2 is 5 GHz
  busy on|off                              unfinished processes: a first power-off is refused
  status                                   send a status report to every client now
  silent on|off                            send nothing at all (answers and status reports)
  wrong-types on|off                       status reports carry the battery as a JSON number
  malformed                                send a frame that is not JSON
  raw TEXT                                 send TEXT as one frame, as it is
  drop                                     drop every connection
  refuse on|off                            close the port / open it again
  hold on|off                              leave new connections without a handshake
  upgrade-fail CODE|off                    firmware upgrades fail with "ret" CODE
  upgrade-fault silent|drop|off            after fetching the package: never report, or drop
                                           the link after the first progress report
  power-on                                 come back after a power-off
  http-fault MATCH... EFFECT...            a fault of the file service for the requests that
                                           match every op=, obj=, dir=, name= (values
                                           percent-encoded); effects: status=N, cut=BYTES,
                                           stall=BYTES, slow=BYTES_PER_SECOND, no-charset,
                                           no-length, times=N (default: every request)
  update-fault [path=/P] EFFECT...         the same for the update server
  firmware-too-old FOLDER                  the video listing of FOLDER answers the old
                                           firmware's error text (FOLDER percent-encoded)
  http-clear                               remove every file service and update server fault
  quit                                     stop
)";

struct Options {
  QCommandLineOption host{QStringLiteral("host"),
                          QStringLiteral("Address to listen on (default 127.0.0.1)."),
                          QStringLiteral("ADDR"), QStringLiteral("127.0.0.1")};
  QCommandLineOption cmdPort{QStringLiteral("cmd-port"),
                             QStringLiteral("Command channel port (default 0: any free port)."),
                             QStringLiteral("N"), QStringLiteral("0")};
  QCommandLineOption statusPeriod{
      QStringLiteral("status-period"),
      QStringLiteral("Milliseconds between status reports after \"start_status\" (default 1000)."),
      QStringLiteral("MS"), QStringLiteral("1000")};
  QCommandLineOption battery{QStringLiteral("battery"),
                             QStringLiteral("Battery level in percent (default 80)."),
                             QStringLiteral("N")};
  QCommandLineOption storage{QStringLiteral("storage"),
                             QStringLiteral("Storage level in percent (default 35)."),
                             QStringLiteral("N")};
  QCommandLineOption wifiQuality{QStringLiteral("wifi-quality"),
                                 QStringLiteral("Wi-Fi link quality in percent (default 90)."),
                                 QStringLiteral("N")};
  QCommandLineOption motor{QStringLiteral("motor"),
                           QStringLiteral("Motor link: 1 connected (default), 2 disconnected."),
                           QStringLiteral("1|2")};
  QCommandLineOption deviceName{QStringLiteral("device-name"),
                                QStringLiteral("Telescope name (default STL_SIM01)."),
                                QStringLiteral("TEXT")};
  QCommandLineOption cameraName{QStringLiteral("camera-name"),
                                QStringLiteral("Camera model name (default \"SIM CAM\")."),
                                QStringLiteral("TEXT")};
  QCommandLineOption motorName{
      QStringLiteral("motor-name"),
      QStringLiteral("Motor controller model name (default \"SIM MOTOR\")."),
      QStringLiteral("TEXT")};
  QCommandLineOption firmwareVer{QStringLiteral("firmware-ver"),
                                 QStringLiteral("Camera firmware version (default 1.2.0)."),
                                 QStringLiteral("TEXT")};
  QCommandLineOption motorVer{QStringLiteral("motor-ver"),
                              QStringLiteral("Motor controller firmware version (default 1.0.3)."),
                              QStringLiteral("TEXT")};
  QCommandLineOption sn{QStringLiteral("sn"), QStringLiteral("Serial number (default SIM000001)."),
                        QStringLiteral("TEXT")};
  QCommandLineOption wifiMode{QStringLiteral("wifi-mode"),
                              QStringLiteral("Wi-Fi band: 1 is 2.4 GHz (default), 2 is 5 GHz."),
                              QStringLiteral("1|2")};
  QCommandLineOption password{
      QStringLiteral("password"),
      QStringLiteral("Wi-Fi password, also the factory one a reset returns to (default 12345678)."),
      QStringLiteral("TEXT")};
  QCommandLineOption busy{QStringLiteral("busy"),
                          QStringLiteral("Start with unfinished processes (a first power-off "
                                         "request is refused).")};
  QCommandLineOption silent{QStringLiteral("silent"),
                            QStringLiteral("Start silent: accept connections, send nothing.")};
  QCommandLineOption wrongTypes{
      QStringLiteral("wrong-types"),
      QStringLiteral("Status reports carry the battery as a JSON number instead of text.")};
  QCommandLineOption upgradeFail{
      QStringLiteral("upgrade-fail"),
      QStringLiteral("Every firmware upgrade fails with this \"ret\" code."),
      QStringLiteral("CODE")};
  QCommandLineOption upgradeStep{
      QStringLiteral("upgrade-step"),
      QStringLiteral("Milliseconds between firmware upgrade progress reports (default 100)."),
      QStringLiteral("MS")};
  QCommandLineOption powerOffDelay{
      QStringLiteral("power-off-delay"),
      QStringLiteral("Milliseconds between a power-off answer and the link going away "
                     "(default 100)."),
      QStringLiteral("MS")};

  QCommandLineOption media{
      QStringLiteral("media"),
      QStringLiteral("Serve this media folder as the file service (Pictures/<album>/, "
                     "Videos/<folder>/)."),
      QStringLiteral("DIR")};
  QCommandLineOption generate{
      QStringLiteral("generate"),
      QStringLiteral("Fill the --media folder (missing or empty) with generated pictures and "
                     "videos first.")};
  QCommandLineOption albums{QStringLiteral("albums"),
                            QStringLiteral("Generated albums (default 2)."), QStringLiteral("N")};
  QCommandLineOption pictures{QStringLiteral("pictures"),
                              QStringLiteral("Generated pictures per album (default 3)."),
                              QStringLiteral("N")};
  QCommandLineOption rawSize{
      QStringLiteral("raw-size"),
      QStringLiteral("Bytes of each generated RAW companion, 0 for none (default 65536)."),
      QStringLiteral("BYTES")};
  QCommandLineOption videoFolders{QStringLiteral("video-folders"),
                                  QStringLiteral("Generated video folders (default 1)."),
                                  QStringLiteral("N")};
  QCommandLineOption videos{QStringLiteral("videos"),
                            QStringLiteral("Generated videos per folder (default 2)."),
                            QStringLiteral("N")};
  QCommandLineOption videoSize{QStringLiteral("video-size"),
                               QStringLiteral("Bytes of each generated video (default 1048576)."),
                               QStringLiteral("BYTES")};
  QCommandLineOption httpPort{QStringLiteral("http-port"),
                              QStringLiteral("File service port (default 0: any free port)."),
                              QStringLiteral("N"), QStringLiteral("0")};
  QCommandLineOption packages{
      QStringLiteral("packages"),
      QStringLiteral("Run the update server with its packages in this folder; it publishes a "
                     "camera and a motor package for the --camera-name and --motor-name."),
      QStringLiteral("DIR")};
  QCommandLineOption updatePort{QStringLiteral("update-port"),
                                QStringLiteral("Update server port (default 0: any free port)."),
                                QStringLiteral("N"), QStringLiteral("0")};
  QCommandLineOption release{QStringLiteral("release"),
                             QStringLiteral("Version of the published packages (default 9.9.9)."),
                             QStringLiteral("TEXT"), QStringLiteral("9.9.9")};

  void addTo(QCommandLineParser& p) {
    p.setApplicationDescription(
        QStringLiteral("A simulated Telvane telescope on this machine: the command channel, "
                       "and with --media the file service, with --packages the update server.\n"
                       "Prints the ports it listens on, one per line (\"cmd-port 40123\", "
                       "\"http-port 40124\", \"update-port 40125\"), then runs until "
                       "interrupted.") +
        QString::fromLatin1(kControlHelp));
    p.addHelpOption();
    p.addOptions({host,        cmdPort,     statusPeriod, battery,   storage,     wifiQuality,
                  motor,       deviceName,  cameraName,   motorName, firmwareVer, motorVer,
                  sn,          wifiMode,    password,     busy,      silent,      wrongTypes,
                  upgradeFail, upgradeStep, powerOffDelay});
    p.addOptions({media, generate, albums, pictures, rawSize, videoFolders, videos, videoSize,
                  httpPort, packages, updatePort, release});
  }
};

bool parseNumber(const QString& text, int max, int* out) {
  bool ok = false;
  const int v = text.toInt(&ok);
  if (!ok || v < 0 || v > max) return false;
  *out = v;
  return true;
}

// "op=file name=IMG_0001.jpeg status=404": match keys and effects of one HTTP fault.
std::optional<SimHttpFault> parseFault(const QString& words) {
  SimHttpFault fault;
  for (const QString& word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString key = word.section(QLatin1Char('='), 0, 0);
    const std::string value =
        QUrl::fromPercentEncoding(word.section(QLatin1Char('='), 1).toUtf8()).toStdString();
    bool ok = true;
    const auto number = [&] {
      return static_cast<size_t>(QString::fromStdString(value).toULongLong(&ok));
    };
    if (key == QLatin1String("op") || key == QLatin1String("obj") || key == QLatin1String("dir") ||
        key == QLatin1String("name")) {
      fault.params[key.toStdString()] = value;
    } else if (key == QLatin1String("path")) {
      fault.path = value;
    } else if (key == QLatin1String("status")) {
      fault.status = static_cast<int>(number());
    } else if (key == QLatin1String("cut")) {
      fault.cutAfter = number();
    } else if (key == QLatin1String("stall")) {
      fault.stallAfter = number();
    } else if (key == QLatin1String("slow")) {
      fault.bytesPerSecond = number();
    } else if (key == QLatin1String("times")) {
      fault.times = static_cast<int>(number());
    } else if (word == QLatin1String("no-charset")) {
      fault.withoutCharset = true;
    } else if (word == QLatin1String("no-length")) {
      fault.noContentLength = true;
    } else {
      return std::nullopt;
    }
    if (!ok) return std::nullopt;
  }
  if (fault.path.empty() && !fault.params.empty()) fault.path = "/fm.cgi";
  return fault;
}

// Applies one control line; false when it is not understood.
bool control(Simulator& sim, const QString& line) {
  SimCommandServer& cmd = sim.command();
  SimTelescopeValues& v = cmd.values();
  const QString word = line.section(QLatin1Char(' '), 0, 0);
  const QString arg = line.section(QLatin1Char(' '), 1).trimmed();
  const bool on = arg == QLatin1String("on");
  const bool onOff = on || arg == QLatin1String("off");
  const std::map<QString, QString*> texts = {{QStringLiteral("battery"), &v.battery},
                                             {QStringLiteral("storage"), &v.storage},
                                             {QStringLiteral("wifi-quality"), &v.wifiQuality},
                                             {QStringLiteral("motor"), &v.motor},
                                             {QStringLiteral("wifi-mode"), &v.wifiMode}};
  if (auto it = texts.find(word); it != texts.end() && !arg.isEmpty()) {
    *it->second = arg;
  } else if (word == QLatin1String("busy") && onOff) {
    v.busy = on;
  } else if (word == QLatin1String("status")) {
    cmd.sendStatusNow();
  } else if (word == QLatin1String("silent") && onOff) {
    cmd.setSilent(on);
  } else if (word == QLatin1String("wrong-types") && onOff) {
    cmd.setWrongTypes(on);
  } else if (word == QLatin1String("malformed")) {
    cmd.sendRaw(QStringLiteral("{\"cmd\":\"get_status\",\"sta_sys_battery\":"));
  } else if (word == QLatin1String("raw") && !arg.isEmpty()) {
    cmd.sendRaw(arg);
  } else if (word == QLatin1String("drop")) {
    cmd.dropConnections();
  } else if (word == QLatin1String("refuse") && onOff) {
    cmd.setRefuseConnections(on);
  } else if (word == QLatin1String("hold") && onOff) {
    cmd.setHoldHandshakes(on);
  } else if (word == QLatin1String("upgrade-fail") && !arg.isEmpty()) {
    cmd.setUpgradeFailure(arg == QLatin1String("off") ? QString() : arg);
  } else if (word == QLatin1String("upgrade-fault") && !arg.isEmpty()) {
    if (arg == QLatin1String("silent"))
      cmd.setUpgradeFault(SimCommandServer::UpgradeFault::silent);
    else if (arg == QLatin1String("drop"))
      cmd.setUpgradeFault(SimCommandServer::UpgradeFault::dropLink);
    else if (arg == QLatin1String("off"))
      cmd.setUpgradeFault(SimCommandServer::UpgradeFault::none);
    else
      return false;
  } else if (word == QLatin1String("power-on")) {
    cmd.powerOn();
  } else if (word == QLatin1String("http-fault") && sim.hasFileService()) {
    const auto fault = parseFault(arg);
    if (!fault) return false;
    sim.fileServer().addFault(*fault);
  } else if (word == QLatin1String("update-fault") && sim.updateServer()) {
    const auto fault = parseFault(arg);
    if (!fault) return false;
    sim.updateServer()->addFault(*fault);
  } else if (word == QLatin1String("firmware-too-old") && sim.hasFileService() && !arg.isEmpty()) {
    sim.fileServer().failVideoListingWithFirmwareText(
        QUrl::fromPercentEncoding(arg.toUtf8()).toStdString());
  } else if (word == QLatin1String("http-clear")) {
    if (sim.hasFileService()) sim.fileServer().clearFaults();
    if (sim.updateServer()) sim.updateServer()->clearFaults();
  } else if (word == QLatin1String("quit")) {
    QCoreApplication::quit();
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("telvane-sim"));
  QTextStream out(stdout);
  QTextStream err(stderr);

  QCommandLineParser parser;
  Options o;
  o.addTo(parser);
  parser.process(app);

  int cmdPort = 0;
  int statusPeriod = 0;
  if (!parseNumber(parser.value(o.cmdPort), 65535, &cmdPort)) {
    err << "telvane-sim: invalid --cmd-port: " << parser.value(o.cmdPort) << Qt::endl;
    return 2;
  }
  if (!parseNumber(parser.value(o.statusPeriod), 3600000, &statusPeriod) || statusPeriod == 0) {
    err << "telvane-sim: invalid --status-period: " << parser.value(o.statusPeriod) << Qt::endl;
    return 2;
  }
  const QHostAddress address(parser.value(o.host));
  if (address.isNull()) {
    err << "telvane-sim: invalid --host: " << parser.value(o.host) << Qt::endl;
    return 2;
  }

  Simulator::Options options;
  options.host = address.toString().toStdString();
  options.cmdPort = cmdPort;
  int httpPort = 0;
  int updatePort = 0;
  if (!parseNumber(parser.value(o.httpPort), 65535, &httpPort) ||
      !parseNumber(parser.value(o.updatePort), 65535, &updatePort)) {
    err << "telvane-sim: invalid --http-port or --update-port" << Qt::endl;
    return 2;
  }
  options.httpPort = httpPort;
  options.updatePort = updatePort;
  if (parser.isSet(o.media)) {
    options.mediaRoot = QDir(parser.value(o.media)).absolutePath();
    if (parser.isSet(o.generate)) {
      // Never mixes generated files into a folder that holds something else.
      if (!QDir(options.mediaRoot)
               .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        err << "telvane-sim: --generate needs a missing or empty folder: " << options.mediaRoot
            << Qt::endl;
        return 2;
      }
      MediaSetSpec spec;
      const std::pair<const QCommandLineOption*, qint64*> sizes[] = {
          {&o.rawSize, &spec.rawSize}, {&o.videoSize, &spec.videoSize}};
      const std::pair<const QCommandLineOption*, int*> counts[] = {
          {&o.albums, &spec.albums},
          {&o.pictures, &spec.picturesPerAlbum},
          {&o.videoFolders, &spec.videoFolders},
          {&o.videos, &spec.videosPerFolder}};
      for (const auto& [option, field] : counts) {
        if (parser.isSet(*option) && !parseNumber(parser.value(*option), 100000, field)) {
          err << "telvane-sim: invalid --" << option->names().constFirst() << Qt::endl;
          return 2;
        }
      }
      for (const auto& [option, field] : sizes) {
        if (!parser.isSet(*option)) continue;
        bool ok = false;
        *field = parser.value(*option).toLongLong(&ok);
        if (!ok || *field < 0) {
          err << "telvane-sim: invalid --" << option->names().constFirst() << Qt::endl;
          return 2;
        }
      }
      try {
        MediaGenerator::generate(options.mediaRoot, spec);
      } catch (const std::exception& e) {
        err << "telvane-sim: " << e.what() << Qt::endl;
        return 1;
      }
    }
  }
  if (parser.isSet(o.packages))
    options.packagesRoot = QDir(parser.value(o.packages)).absolutePath();
  Simulator sim(options);
  SimCommandServer& cmd = sim.command();
  SimTelescopeValues& v = cmd.values();
  const std::pair<const QCommandLineOption*, QString*> texts[] = {
      {&o.battery, &v.battery},         {&o.storage, &v.storage},
      {&o.wifiQuality, &v.wifiQuality}, {&o.motor, &v.motor},
      {&o.deviceName, &v.deviceName},   {&o.cameraName, &v.cameraName},
      {&o.motorName, &v.motorName},     {&o.firmwareVer, &v.firmwareVer},
      {&o.motorVer, &v.motorVer},       {&o.sn, &v.sn},
      {&o.wifiMode, &v.wifiMode}};
  for (const auto& [option, field] : texts)
    if (parser.isSet(*option)) *field = parser.value(*option);
  if (parser.isSet(o.password)) v.password = v.factoryPassword = parser.value(o.password);
  v.busy = parser.isSet(o.busy);
  cmd.setSilent(parser.isSet(o.silent));
  cmd.setWrongTypes(parser.isSet(o.wrongTypes));
  cmd.setStatusPeriod(std::chrono::milliseconds(statusPeriod));
  if (parser.isSet(o.upgradeFail)) cmd.setUpgradeFailure(parser.value(o.upgradeFail));
  for (const auto& [option, apply] : std::initializer_list<
           std::pair<const QCommandLineOption*, std::function<void(std::chrono::milliseconds)>>>{
           {&o.upgradeStep, [&](auto d) { cmd.setUpgradeStepPeriod(d); }},
           {&o.powerOffDelay, [&](auto d) { cmd.setPowerOffDelay(d); }}}) {
    if (!parser.isSet(*option)) continue;
    int msValue = 0;
    if (!parseNumber(parser.value(*option), 3600000, &msValue)) {
      err << "telvane-sim: invalid --" << option->names().constFirst() << ": "
          << parser.value(*option) << Qt::endl;
      return 2;
    }
    apply(std::chrono::milliseconds(msValue));
  }

  if (!sim.start()) {
    err << "telvane-sim: cannot listen on " << address.toString() << ":" << cmdPort << Qt::endl;
    return 1;
  }
  out << "cmd-port " << sim.cmdPort() << Qt::endl;
  if (sim.hasFileService()) out << "http-port " << sim.httpPort() << Qt::endl;
  if (SimUpdateServer* update = sim.updateServer()) {
    // A camera and a motor package under the product names the telescope reports, blanks as
    // "_" the way the app asks for them.
    const QString release = parser.value(o.release);
    for (const QString& product : {v.cameraName, v.motorName}) {
      QString name = product;
      name.replace(QLatin1Char(' '), QLatin1Char('_'));
      const bool camera = product == v.cameraName;
      QByteArray content(camera ? (1 << 20) : (256 << 10), Qt::Uninitialized);
      for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 31 + i / 4093);
      const auto package = update->addPackage(
          "/firmware/" + name.toStdString() + "_" + release.toStdString() + ".bin", content,
          release.toStdString());
      nlohmann::ordered_json version{
          {camera ? "CAMERA_NAME" : "MOTOR_NAME", product.toStdString()},
          {camera ? "MAIN_VER" : "MCU_VER", package},
          {"NEW_FEATURE", {"Simulated release " + release.toStdString()}}};
      update->setVersionFile(name.toStdString(), version);
    }
    out << "update-port " << sim.updatePort() << Qt::endl;
  }

#ifdef Q_OS_UNIX
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QByteArray pending;
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char buffer[4096];
    const auto n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      input.setEnabled(false);  // end of input: keep running until interrupted
      return;
    }
    pending.append(buffer, static_cast<qsizetype>(n));
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
      const QString line = QString::fromUtf8(pending.left(end)).trimmed();
      pending.remove(0, end + 1);
      if (line.isEmpty()) continue;
      if (!control(sim, line)) err << "telvane-sim: unknown control: " << line << Qt::endl;
    }
  });
#endif

  return app.exec();
}
