// telvane-sim: a simulated telescope on this machine, for trying the app and the command line
// without the real one. Prints the ports it listens on, one per line ("cmd-port 40123"), and
// runs until interrupted. Faults and values can be changed while it runs, one command per line
// on standard input.
#include "sim/media_generator.h"
#include "sim/sim_control.h"
#include "sim/sim_update_control.h"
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

// The command-line options as objects, so that main looks each one up by its field instead of
// repeating the name. A field built with a fourth argument has a default that the parser returns
// when the option is absent, so its value can be read unconditionally. A value option without one
// gives an empty string when absent, so main has to test isSet first. For these the default quoted
// in the help text is not set here and has to be kept in step with the type that holds it.
struct Options {
  QCommandLineOption host{QStringLiteral("host"),
                          QStringLiteral("Address to listen on (default 127.0.0.1)."),
                          QStringLiteral("ADDR"), QStringLiteral("127.0.0.1")};
  // The default is text like a typed value, so both pass through the same parseNumber check in
  // main.
  QCommandLineOption cmdPort{QStringLiteral("cmd-port"),
                             QStringLiteral("Command channel port (default 0: any free port)."),
                             QStringLiteral("N"), QStringLiteral("0")};
  QCommandLineOption statusPeriod{
      QStringLiteral("status-period"),
      QStringLiteral("Milliseconds between status reports after \"start_status\" (default 1000)."),
      QStringLiteral("MS"), QStringLiteral("1000")};
  // No default argument: main overwrites the simulator's own starting value only when the option
  // is given.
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
  // One option feeds two fields, the current password and the one a reset restores.
  QCommandLineOption password{
      QStringLiteral("password"),
      QStringLiteral("Wi-Fi password, also the factory one a reset returns to (default 12345678)."),
      QStringLiteral("TEXT")};
  // No value name makes this a plain switch: it takes no argument, and main reads it with isSet
  // alone.
  QCommandLineOption busy{QStringLiteral("busy"),
                          QStringLiteral("Start with unfinished processes (a first power-off "
                                         "request is refused).")};
  QCommandLineOption silent{QStringLiteral("silent"),
                            QStringLiteral("Start silent: accept connections, send nothing.")};
  QCommandLineOption wrongTypes{
      QStringLiteral("wrong-types"),
      QStringLiteral("Status reports carry the battery as a JSON number instead of text.")};
  // The code stays text all the way to the command server; nothing here parses it as a number.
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
  // Read as a 64-bit number, unlike the counts around it, and 0 is a valid value.
  QCommandLineOption rawSize{
      QStringLiteral("raw-size"),
      QStringLiteral("About how many bytes each generated RAW companion (a DNG of the picture) "
                     "takes, 0 for none (default 163840: the picture's full size)."),
      QStringLiteral("BYTES")};
  QCommandLineOption videoFolders{QStringLiteral("video-folders"),
                                  QStringLiteral("Generated video folders (default 1)."),
                                  QStringLiteral("N")};
  // Goes through the same count check as the albums and pictures, so 0 to 100000 is accepted.
  QCommandLineOption night{
      QStringLiteral("night"),
      QStringLiteral(
          "A generated album \"Night 1\" of N sub-frames of one target (shifted, turned, "
          "noisy, with hot pixels and a trail; DNG companions), the pictures' size "
          "(default 0: none)."),
      QStringLiteral("N")};
  QCommandLineOption videos{QStringLiteral("videos"),
                            QStringLiteral("Generated videos per folder (default 2)."),
                            QStringLiteral("N")};
  QCommandLineOption videoSize{QStringLiteral("video-size"),
                               QStringLiteral("Bytes of each generated video (default 1048576)."),
                               QStringLiteral("BYTES")};
  QCommandLineOption sampleVideos{
      QStringLiteral("sample-videos"),
      QStringLiteral("Generated videos are real H.264 MP4s (the built-in samples, a few seconds "
                     "each) instead of patterned files of --video-size bytes.")};
  QCommandLineOption httpPort{QStringLiteral("http-port"),
                              QStringLiteral("File service port (default 0: any free port)."),
                              QStringLiteral("N"), QStringLiteral("0")};
  QCommandLineOption noRanges{
      QStringLiteral("no-ranges"),
      QStringLiteral("The file service answers no byte ranges: every file comes whole.")};
  QCommandLineOption oneAtATime{
      QStringLiteral("one-at-a-time"),
      QStringLiteral("The file service sends one file at a time; other requests wait.")};
  QCommandLineOption linkRtt{
      QStringLiteral("link-rtt-ms"),
      QStringLiteral("Shaped link: milliseconds added to every file service request (default 0)."),
      QStringLiteral("MS"), QStringLiteral("0")};
  // The one option read as a floating-point number, so a fraction such as 2.5 is accepted.
  QCommandLineOption linkRate{
      QStringLiteral("link-rate-mbit"),
      QStringLiteral("Shaped link: megabits per second shared by every file service connection "
                     "(default 0: no cap)."),
      QStringLiteral("MBIT"), QStringLiteral("0")};
  QCommandLineOption linkCut{
      QStringLiteral("link-cut-max-mib"),
      QStringLiteral("Flaky link: every file service connection is cut after a random 0 to N "
                     "MiB of file bytes (default 0: never)."),
      QStringLiteral("N"), QStringLiteral("0")};
  // Read as an unsigned 64-bit number, so the whole quint64 range can serve as a seed.
  QCommandLineOption linkCutSeed{
      QStringLiteral("link-cut-seed"),
      QStringLiteral("Seed of the flaky link's random cuts (default 1): the same cuts each run."),
      QStringLiteral("N"), QStringLiteral("1")};
  QCommandLineOption requestCost{
      QStringLiteral("request-cost-ms"),
      QStringLiteral("Each file service request costs the server MS before its answer, one "
                     "request at a time, like a small CGI server (default 0)."),
      QStringLiteral("MS"), QStringLiteral("0")};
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

  // Registers every field with the parser and has to run before the arguments are processed. A new
  // option needs both a field and a place in one of the two lists below: the parser stops the
  // program on an option it was never given. The description ends with the help texts for the
  // commands typed on standard input, so that --help shows both kinds of control.
  void addTo(QCommandLineParser& p) {
    p.setApplicationDescription(
        QStringLiteral("A simulated Telvane telescope on this machine: the command channel, "
                       "and with --media the file service, with --packages the update server.\n"
                       "Prints the ports it listens on, one per line (\"cmd-port 40123\", "
                       "\"http-port 40124\", \"update-port 40125\"), then runs until "
                       "interrupted.") +
        QString::fromLatin1(sim_control::kHelp) + QString::fromLatin1(kUpdateServerControlHelp));
    p.addHelpOption();
    p.addOptions({host,        cmdPort,     statusPeriod, battery,   storage,     wifiQuality,
                  motor,       deviceName,  cameraName,   motorName, firmwareVer, motorVer,
                  sn,          wifiMode,    password,     busy,      silent,      wrongTypes,
                  upgradeFail, upgradeStep, powerOffDelay});
    p.addOptions({media,        generate,   albums,    pictures,     night,       rawSize,
                  videoFolders, videos,     videoSize, sampleVideos, httpPort,    noRanges,
                  oneAtATime,   linkRtt,    linkRate,  linkCut,      linkCutSeed, requestCost,
                  packages,     updatePort, release});
  }
};

// Reads a decimal integer from 0 to max, both included, into out. Text that is no number, a
// negative one or one too large for int gives false and leaves out untouched, so a caller's
// default survives. With max 65535, "65535" passes, while "70000" converts but fails the range
// test. Zero passes, so a caller that cannot use it has to test for it.
bool parseNumber(const QString& text, int max, int* out) {
  bool ok = false;
  const int v = text.toInt(&ok);
  if (!ok || v < 0 || v > max) return false;
  *out = v;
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
  // Does not return for --help or an unknown option: it prints the text and ends the process. The
  // code below therefore only has to check values.
  parser.process(app);

  int cmdPort = 0;
  int statusPeriod = 0;
  // A value that is refused ends the program with exit code 2, here and in the checks below; code
  // 1 is for failures while generating media or starting to listen.
  if (!parseNumber(parser.value(o.cmdPort), 65535, &cmdPort)) {
    err << "telvane-sim: invalid --cmd-port: " << parser.value(o.cmdPort) << Qt::endl;
    return 2;
  }
  // At most one hour. Zero passes parseNumber, since it is valid for ports and delays, so it is
  // refused separately here.
  if (!parseNumber(parser.value(o.statusPeriod), 3600000, &statusPeriod) || statusPeriod == 0) {
    err << "telvane-sim: invalid --status-period: " << parser.value(o.statusPeriod) << Qt::endl;
    return 2;
  }
  // Takes numeric IPv4 or IPv6 addresses only. No name lookup happens, so a host name such as
  // "localhost" gives a null address and is refused.
  const QHostAddress address(parser.value(o.host));
  if (address.isNull()) {
    err << "telvane-sim: invalid --host: " << parser.value(o.host) << Qt::endl;
    return 2;
  }

  // Everything the simulator takes at construction is collected here first; the values that go
  // through its setters follow once it exists.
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
    // Made absolute against the current directory, so the same path serves the emptiness check,
    // the generator and the simulator.
    options.mediaRoot = QDir(parser.value(o.media)).absolutePath();
    // Considered only together with --media, which names the folder to fill. A missing folder
    // counts as empty in the check below, and hidden entries count as content, so a folder with
    // just a dot file is refused.
    if (parser.isSet(o.generate)) {
      // Never mixes generated files into a folder that holds something else.
      if (!QDir(options.mediaRoot)
               .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        err << "telvane-sim: --generate needs a missing or empty folder: " << options.mediaRoot
            << Qt::endl;
        return 2;
      }
      MediaSetPlan plan;
      // Sizes and counts are in separate tables because the fields differ in width: a size of
      // 3000000000 bytes fits qint64 but not the int that parseNumber writes.
      const std::pair<const QCommandLineOption*, qint64*> sizes[] = {
          {&o.rawSize, &plan.rawSize}, {&o.videoSize, &plan.videoSize}};
      const std::pair<const QCommandLineOption*, int*> counts[] = {
          {&o.albums, &plan.albums},
          {&o.pictures, &plan.picturesPerAlbum},
          {&o.videoFolders, &plan.videoFolders},
          {&o.videos, &plan.videosPerFolder},
          {&o.night, &plan.nightFrames}};
      // An option that was not given leaves the plan's own default in its field.
      for (const auto& [option, field] : counts) {
        if (parser.isSet(*option) && !parseNumber(parser.value(*option), 100000, field)) {
          err << "telvane-sim: invalid --" << option->names().constFirst() << Qt::endl;
          return 2;
        }
      }
      // The field is written before the check, which does no harm: a bad value leaves main before
      // the plan is used.
      for (const auto& [option, field] : sizes) {
        if (!parser.isSet(*option)) continue;
        bool ok = false;
        *field = parser.value(*option).toLongLong(&ok);
        if (!ok || *field < 0) {
          err << "telvane-sim: invalid --" << option->names().constFirst() << Qt::endl;
          return 2;
        }
      }
      plan.sampleVideos = parser.isSet(o.sampleVideos);
      try {
        // Runs to its end before the simulator is even constructed, so no client can see a
        // half-filled folder. A failure is reported by exception and ends the program.
        MediaGenerator::generate(options.mediaRoot, plan);
      } catch (const std::exception& e) {
        err << "telvane-sim: " << e.what() << Qt::endl;
        return 1;
      }
    }
  }
  if (parser.isSet(o.packages))
    options.packagesRoot = QDir(parser.value(o.packages)).absolutePath();
  // Lives on main's stack until the event loop returns. The references taken from it below, and
  // the input handler's capture of it, rely on that.
  Simulator sim(options);
  SimCommandServer& cmd = sim.command();
  // A reference to the server's own values, not a copy: the assignments below change what the
  // simulated telescope holds.
  SimTelescopeValues& v = cmd.values();
  // Pairs each option with the text field it sets. The values are stored as typed, without
  // conversion, so a new text option only needs a line here besides its field and its
  // registration.
  const std::pair<const QCommandLineOption*, QString*> texts[] = {
      {&o.battery, &v.battery},         {&o.storage, &v.storage},
      {&o.wifiQuality, &v.wifiQuality}, {&o.motor, &v.motor},
      {&o.deviceName, &v.deviceName},   {&o.cameraName, &v.cameraName},
      {&o.motorName, &v.motorName},     {&o.firmwareVer, &v.firmwareVer},
      {&o.motorVer, &v.motorVer},       {&o.sn, &v.sn},
      {&o.wifiMode, &v.wifiMode}};
  for (const auto& [option, field] : texts)
    if (parser.isSet(*option)) *field = parser.value(*option);
  // Both are set together, so that a reset returns to the password given here and not to the
  // built-in one.
  if (parser.isSet(o.password)) v.password = v.factoryPassword = parser.value(o.password);
  // Assigned without an isSet guard, since for a switch absence is itself the value: off.
  v.busy = parser.isSet(o.busy);
  cmd.setSilent(parser.isSet(o.silent));
  cmd.setWrongTypes(parser.isSet(o.wrongTypes));
  cmd.setStatusPeriod(std::chrono::milliseconds(statusPeriod));
  if (parser.isSet(o.upgradeFail)) cmd.setUpgradeFailure(parser.value(o.upgradeFail));
  // Pairs each option with the setter that takes its time, so both share one check and one error
  // message. A new delay only needs another pair.
  for (const auto& [option, apply] : std::initializer_list<
           std::pair<const QCommandLineOption*, std::function<void(std::chrono::milliseconds)>>>{
           {&o.upgradeStep, [&](auto d) { cmd.setUpgradeStepPeriod(d); }},
           {&o.powerOffDelay, [&](auto d) { cmd.setPowerOffDelay(d); }}}) {
    // The server's own delay stays when the option is absent. Unlike the status period, 0 is
    // accepted here.
    if (!parser.isSet(*option)) continue;
    int msValue = 0;
    if (!parseNumber(parser.value(*option), 3600000, &msValue)) {
      err << "telvane-sim: invalid --" << option->names().constFirst() << ": "
          << parser.value(*option) << Qt::endl;
      return 2;
    }
    apply(std::chrono::milliseconds(msValue));
  }

  // The link options all have defaults, so they are parsed whether given or not. The checks also
  // run without a file service: a bad value stops the program even when nothing would use it.
  int rttMs = 0;
  bool rateOk = false;
  const double rateMbit = parser.value(o.linkRate).toDouble(&rateOk);
  if (!parseNumber(parser.value(o.linkRtt), 60000, &rttMs) || !rateOk || rateMbit < 0) {
    err << "telvane-sim: invalid --link-rtt-ms or --link-rate-mbit" << Qt::endl;
    return 2;
  }
  int cutMib = 0;
  int costMs = 0;
  bool seedOk = false;
  const quint64 cutSeed = parser.value(o.linkCutSeed).toULongLong(&seedOk);
  // The limit of 1 << 20 MiB is 1 TiB, which as a byte count is 2 to the power of 40.
  if (!parseNumber(parser.value(o.linkCut), 1 << 20, &cutMib) || !seedOk ||
      !parseNumber(parser.value(o.requestCost), 60000, &costMs)) {
    err << "telvane-sim: invalid --link-cut-max-mib, --link-cut-seed or --request-cost-ms"
        << Qt::endl;
    return 2;
  }
  // The file server is reached through a reference, which cannot say that there is none, so this
  // test has to come first. All of its settings are made before start(), so that they hold from
  // the first request on.
  if (sim.hasFileService()) {
    // MiB to bytes: 3 becomes 3145728. The cast comes before the shift because 2048 MiB is already
    // 2147483648 bytes, one more than a 32-bit int can hold.
    sim.fileServer().setLinkCuts(static_cast<size_t>(cutMib) << 20, cutSeed);
    sim.fileServer().setRequestCost(costMs);
    // The switch turns the feature off, hence the negation.
    sim.fileServer().setRangeSupport(!parser.isSet(o.noRanges));
    sim.fileServer().setOneFileAtATime(parser.isSet(o.oneAtATime));
    // Megabits per second to bytes per second: 80 becomes 10000000. Zero stays zero, which the
    // option defines as no cap.
    sim.fileServer().setLink(rttMs, rateMbit * 1e6 / 8);
  }

  // Listening begins only after every option has been applied, so a client that connects at once
  // already meets the configured telescope.
  if (!sim.start()) {
    err << "telvane-sim: cannot listen on " << address.toString() << ":" << cmdPort << Qt::endl;
    return 1;
  }
  // Asks the simulator for the port instead of printing the requested one, which is 0 when the
  // system was to choose. Qt::endl also flushes: a program reading this through a pipe gets the
  // line now, whereas a plain newline could sit in the stream's buffer while the event loop runs.
  out << "cmd-port " << sim.cmdPort() << Qt::endl;
  if (sim.hasFileService()) out << "http-port " << sim.httpPort() << Qt::endl;
  // The pointer is null when there is no update server. Publishing has to follow the option table
  // above, which may have changed both names, and it precedes the port line, so whoever waits for
  // that line finds the release already published.
  if (SimUpdateServer* update = sim.updateServer()) {
    // A camera and a motor package under the product names the telescope reports.
    update->publishRelease(v.cameraName, v.motorName, parser.value(o.release));
    out << "update-port " << sim.updatePort() << Qt::endl;
  }

#ifdef Q_OS_UNIX
  // Watches standard input from the event loop, so waiting for a command never blocks the servers,
  // which share this thread's loop. The code is compiled on Unix only; elsewhere standard input is
  // not read.
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  // Bytes received but not yet ended by a newline, kept from one activation to the next.
  QByteArray pending;
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char buffer[4096];
    // One read per activation is enough: while unread input remains, the notifier fires again. A
    // second read here could block the event loop.
    const auto n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // Zero is the end of input and a negative count an error. Either way the notifier has to go
    // off, because a descriptor at its end stays readable and would fire without pause.
    if (n <= 0) {
      input.setEnabled(false);  // end of input: keep running until interrupted
      return;
    }
    pending.append(buffer, static_cast<qsizetype>(n));
    qsizetype end;
    // One read may bring several commands or only part of one. From "ab\nc" the loop runs "ab" and
    // leaves "c" waiting for the rest of its line.
    while ((end = pending.indexOf('\n')) >= 0) {
      // Decoded only once the line is complete, so a UTF-8 character split between two reads comes
      // out whole. Trimming also drops the carriage return of a CRLF line end.
      const QString line = QString::fromUtf8(pending.left(end)).trimmed();
      // The newline goes too. Left in place, it would be found again at position 0 and the loop
      // would never end.
      pending.remove(0, end + 1);
      if (line.isEmpty()) continue;
      // A command that is not accepted is reported on standard error and the simulator keeps
      // running, so standard output carries nothing but the port lines.
      if (!sim_control::apply(sim, line))
        err << "telvane-sim: unknown control: " << line << Qt::endl;
    }
  });
#endif

  // The servers, timers and the input handler all run inside this call. The end of standard input
  // does not finish it.
  return app.exec();
}
