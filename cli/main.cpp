// telvane-cli: the headless front end. Common options, then one subcommand from the table below;
// each group of subcommands lives in its own file.
#include "cli/cli_context.h"
#include "cli/firmware_commands.h"
#include "cli/info_commands.h"
#include "cli/media_commands.h"
#include "cli/raw_command.h"
#include "cli/scan_command.h"
#include "cli/stack_command.h"
#include "cli/sync_commands.h"
#include "cli/upgrade_command.h"
#include "network/endpoints.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLoggingCategory>

#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace {

// This table feeds both the help text and the dispatch in main(): the names and summaries are
// printed from it, and the first positional argument is compared with each name. An option that a
// new entry introduces must also be added to withValue or flags in main(), or the common parser
// rejects it.
const CliCommand kCommands[] = {
    {"info", "Print the telescope's device information and first status report.", runInfo},
    {"monitor", "Stay connected and print every link change and report.", runMonitor},
    {"scan", "Look for telescopes on Wi-Fi (one pass) and on USB; never joins a network.", runScan},
    {"albums", "List the albums.", runAlbums},
    {"pictures", "pictures ALBUM: list the pictures of an album.", runPictures},
    {"folders", "List the video folders.", runFolders},
    {"videos", "videos FOLDER: list the videos of a folder.", runVideos},
    {"copy", "copy --album A|--folder F NAME... --to DIR: copy files to DIR.", runCopy},
    {"export", "export DIR: copy every picture and video to DIR/TELVANE.", runExport},
    {"sync",
     "sync DIR [--pictures] [--videos] [--parallel N] [--verify]: mirror the telescope into "
     "DIR/TELVANE, fetching only what changed and resuming cut transfers.",
     runSync},
    {"free-space",
     "free-space DIR [--dry-run] [--yes]: delete on the telescope the files whose recorded "
     "copies below DIR are intact.",
     runFreeSpace},
    {"delete", "delete --album A|--folder F [NAME...]: delete files, or the album or folder.",
     runDelete},
    {"clear", "clear [--yes]: delete all data on the telescope (asks first).", runClear},
    {"raw", "raw FILE... --to DIR [--format tiff|jpeg|png|raw] [--isp]: convert RAW pictures.",
     runRaw},
    {"stack",
     "stack FILE... -o OUT.fits [--reference NAME] [--reject winsorized|esd|none]: stack "
     "sub-frames of one target into OUT.fits and the 16-bit OUT.tif.",
     runStack},
    {"firmware",
     "firmware list|check|download [--sn SN]: the telescopes seen, their updates on the update "
     "server, and downloading the packages they need.",
     runFirmware},
    {"upgrade", "upgrade [--yes]: upgrade the motor and camera with the downloaded packages.",
     runUpgrade},
};

// Only sets a lock-free flag, which is all a signal handler may do.
extern "C" void onStopSignal(int) {
  requestCliStop();
}

}  // namespace

int main(int argc, char** argv) {
  // The application object has to exist before the subcommands run event loops and timers, and its
  // arguments() supplies the command line that is split below.
  QCoreApplication app(argc, argv);
  // The same name as the app, so the device list it keeps is the app's.
  QCoreApplication::setApplicationName(QStringLiteral("Telvane"));
  QCoreApplication::setOrganizationName(QStringLiteral("Telvane"));
  QCoreApplication::setApplicationVersion(QStringLiteral(TELVANE_VERSION_TEXT));
  QTextStream out(stdout);
  QTextStream err(stderr);

  QString commands;
  for (const CliCommand& c : kCommands)
    commands +=
        QStringLiteral("\n  %1%2")
            .arg(QString::fromLatin1(c.name).leftJustified(10), QString::fromLatin1(c.summary));

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Telvane on the command line.\n\nCommands:") + commands +
      QStringLiteral("\n\nWithout --device the telescope is reached at its own address (10.0.0.1). "
                     "TELVANE_DEVICE, TELVANE_CMD_PORT, TELVANE_HTTP_PORT, TELVANE_FIRMWARE_PORT "
                     "and TELVANE_UPDATE_SERVER set "
                     "the same as the options."));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption device(QStringLiteral("device"),
                                  QStringLiteral("Reach the telescope at ADDR."),
                                  QStringLiteral("ADDR"));
  const QCommandLineOption cmdPort(QStringLiteral("cmd-port"),
                                   QStringLiteral("Command channel port (default 19998)."),
                                   QStringLiteral("N"));
  const QCommandLineOption httpPort(QStringLiteral("http-port"),
                                    QStringLiteral("File service port (default 80)."),
                                    QStringLiteral("N"));
  const QCommandLineOption firmwarePort(
      QStringLiteral("firmware-port"),
      QStringLiteral("Port of the PC's firmware file server (default 8080, 0: any free port)."),
      QStringLiteral("N"));
  const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Write JSON."));
  const QCommandLineOption timeout(
      QStringLiteral("timeout"),
      QStringLiteral("Give up (info, default 30; listings and deletes) or stop (monitor) after "
                     "SECONDS."),
      QStringLiteral("SECONDS"));
  const QCommandLineOption verbose(QStringLiteral("verbose"),
                                   QStringLiteral("Show the diagnostic log on stderr."));
  const QCommandLineOption updateServer(
      QStringLiteral("update-server"),
      QStringLiteral("Update server base address (firmware commands)."), QStringLiteral("URL"));
  parser.addOptions(
      {device, cmdPort, httpPort, firmwarePort, updateServer, json, timeout, verbose});
  // This only describes the argument in the help text. The parser does not insist on it, which is
  // why the empty case is checked after parsing.
  parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to do (see above)."),
                               QStringLiteral("<command> [args...]"));
  // Options of single commands (copy --album A --to DIR, clear --yes) go to the command; the
  // common options may stand anywhere.
  const QStringList withValue{
      QStringLiteral("--album"),  QStringLiteral("--folder"),  QStringLiteral("--to"),
      QStringLiteral("--format"), QStringLiteral("--sn"),      QStringLiteral("--parallel"),
      QStringLiteral("-o"),       QStringLiteral("--output"),  QStringLiteral("--reference"),
      QStringLiteral("--reject"), QStringLiteral("--threads"), QStringLiteral("--work-dir"),
      QStringLiteral("--preview")};
  // An argument found in neither list goes to the common parser, which ends the program on an
  // option it does not know. The form --to=DIR matches no entry here either, so values of command
  // options have to be a separate argument.
  const QStringList flags{QStringLiteral("--yes"),      QStringLiteral("--isp"),
                          QStringLiteral("--pictures"), QStringLiteral("--videos"),
                          QStringLiteral("--verify"),   QStringLiteral("--dry-run")};
  const QStringList given = app.arguments();
  // The program name stays in front because the parser skips the first element of the list it is
  // given.
  QStringList common{given.value(0)};
  QStringList commandOptions;
  // For "copy --album A x.jpg --to D --json" after the program name, common receives copy, x.jpg
  // and --json, while commandOptions receives --album A --to D.
  for (qsizetype i = 1; i < given.size(); ++i) {
    const QString& a = given.at(i);
    if (a == QLatin1String("--")) {
      // The marker is passed on with everything behind it, so the parser takes those arguments as
      // positional ones and the two lists above are not consulted for them.
      common << given.mid(i);
      break;
    }
    // The following argument is consumed as the value here, otherwise it would end up among the
    // positional arguments. An option standing last has no value to take, so it falls through to
    // common and the parser reports it as unknown.
    if (withValue.contains(a) && i + 1 < given.size()) {
      commandOptions << a << given.at(++i);
    } else if (flags.contains(a)) {
      commandOptions << a;
    } else {
      common << a;
    }
  }
  // process() handles --help, --version and parse errors itself and exits, so the code below sees
  // only options the parser knows.
  parser.process(common);

  if (!parser.isSet(verbose)) QLoggingCategory::setFilterRules(QStringLiteral("telvane.*=false"));

  const QStringList positional = parser.positionalArguments();
  if (positional.isEmpty()) {
    err << parser.helpText();
    return 2;
  }
  const CliCommand* command = nullptr;
  // The loop does not stop at a match, so names in the table must be unique: of two equal ones the
  // later entry would run.
  for (const CliCommand& c : kCommands)
    if (positional.first() == QLatin1String(c.name)) command = &c;
  if (!command) {
    err << "telvane-cli: unknown command: " << positional.first() << Qt::endl;
    return 2;
  }

  // The environment is applied first and the override read after it. Each option given then
  // replaces its field, while the fields of absent options keep what they had, so the command line
  // wins over the variables.
  Endpoints::applyEnvironment();
  EndpointOverride o = Endpoints::override_();
  if (parser.isSet(device)) o.host = parser.value(device);
  if (parser.isSet(updateServer)) o.updateServerBase = parser.value(updateServer);
  for (const auto& [option, port] : {std::pair{&cmdPort, &o.cmdPort}, {&httpPort, &o.httpPort}}) {
    if (!parser.isSet(*option)) continue;
    bool ok = false;
    // Text and negative numbers clear ok. The range has to be checked before the cast to 16 bits,
    // where 70000 would silently become 4464.
    const uint v = parser.value(*option).toUInt(&ok);
    if (!ok || v == 0 || v > 65535) {
      err << "telvane-cli: invalid port for --" << option->names().constFirst() << ": "
          << parser.value(*option) << Qt::endl;
      return 2;
    }
    *port = static_cast<quint16>(v);
  }
  // This port is handled apart from the two above because 0 is valid here and asks for any free
  // port.
  if (parser.isSet(firmwarePort)) {
    bool ok = false;
    const uint v = parser.value(firmwarePort).toUInt(&ok);
    if (!ok || v > 65535) {
      err << "telvane-cli: invalid port for --firmware-port: " << parser.value(firmwarePort)
          << Qt::endl;
      return 2;
    }
    o.firmwarePort = static_cast<quint16>(v);
  }
  // The override is installed only after every port has passed, and before the subcommand runs,
  // since the clients take their addresses from Endpoints.
  Endpoints::setOverride(o);

  // The subcommand's own options are put behind its names, whatever order was typed: "copy --album
  // A x.jpg --to D" arrives as x.jpg --album A --to D. The context refers to the two streams of
  // main(), so it must not outlive them.
  CliContext ctx{.out = out,
                 .err = err,
                 .json = parser.isSet(json),
                 .outIsTerminal = ::isatty(STDOUT_FILENO) == 1,
                 .inIsTerminal = ::isatty(STDIN_FILENO) == 1,
                 .args = positional.mid(1) + commandOptions};
  if (parser.isSet(timeout)) {
    bool ok = false;
    const double seconds = parser.value(timeout).toDouble(&ok);
    // The upper limit is one week, 604800 seconds, whose 604800000 ms still fit a 32-bit int.
    // Fractions are accepted, so 0.5 becomes 500 ms.
    if (!ok || seconds <= 0 || seconds > 7 * 24 * 3600) {
      err << "telvane-cli: invalid --timeout: " << parser.value(timeout) << Qt::endl;
      return 2;
    }
    ctx.timeout = std::chrono::milliseconds(static_cast<qint64>(seconds * 1000));
  }

  // From here on Ctrl+C and SIGTERM no longer end the process by themselves. A subcommand that
  // waits has to poll cliStopRequested(), or it cannot be interrupted.
  std::signal(SIGINT, onStopSignal);
  std::signal(SIGTERM, onStopSignal);
  return command->run(ctx);
}
