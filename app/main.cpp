/*
 * Takes the program from its command line to the running event loop. appHandleInfoOptions answers
 * help and version requests without an application object; appMain parses the rest, settles the
 * endpoints and only then builds the application and its window. Both use the same Options, so the
 * help text lists exactly what the parser accepts. Endpoint settings are layered: the environment
 * first, then the options given, which win. A bad command line ends with exit code 2 before
 * anything is built.
 */
#include "main.h"

#include "app.h"
#include "bootstrap.h"
#include "network/endpoints.h"
#include "shell/main_window.h"
#include "util/log_file.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTextStream>

#include <memory>

namespace {

// Shortens a path below the home directory: with home "/home/u", "/home/u/logs" becomes "~/logs".
// The added slash keeps "/home/u2/logs" from matching, and the size test leaves paths alone when
// home is just "/".
QString homeAbbreviated(const QString& path) {
  const QString home = QDir::homePath();
  if (home.size() > 1 && path.startsWith(home + QLatin1Char('/')))
    return QLatin1Char('~') + path.mid(home.size());
  return path;
}

// The option objects serve twice: addTo registers them with a parser, and applyOverride uses the
// same objects to ask that parser for their values.
struct Options {
  QCommandLineOption device{
      QStringLiteral("device"),
      QStringLiteral("Reach the telescope at ADDR instead of its own address."),
      QStringLiteral("ADDR")};
  QCommandLineOption cmdPort{QStringLiteral("cmd-port"),
                             QStringLiteral("Command channel port (default 19998)."),
                             QStringLiteral("N")};
  QCommandLineOption httpPort{QStringLiteral("http-port"),
                              QStringLiteral("File service port (default 80)."),
                              QStringLiteral("N")};
  QCommandLineOption firmwarePort{
      QStringLiteral("firmware-port"),
      QStringLiteral("Port of the PC's firmware file server during an upgrade (default 8080, "
                     "0: any free port)."),
      QStringLiteral("N")};
  QCommandLineOption updateServer{QStringLiteral("update-server"),
                                  QStringLiteral("Base address of the update server."),
                                  QStringLiteral("URL")};
  // Handled by the host before the application starts (it needs the simulator).
  QCommandLineOption demo{
      QStringLiteral("demo"),
      QStringLiteral("Run against a simulated telescope \"STL_DEMO\" in this process (loopback "
                     "only; Wi-Fi passphrase 12345678).")};
  // Handled by the host when it sets up the log.
  QCommandLineOption verbose{QStringLiteral("verbose"),
                             QStringLiteral("Add the debug lines to the log.")};

  void addTo(QCommandLineParser& p) {
    p.setApplicationDescription(
        QStringLiteral("Telvane, the desktop companion of the Wi-Fi smart telescope.\n"
                       "Environment: TELVANE_DEVICE, TELVANE_CMD_PORT, TELVANE_HTTP_PORT, "
                       "TELVANE_FIRMWARE_PORT, TELVANE_UPDATE_SERVER set the same as the options.\n"
                       "Log: stderr and ") +
        homeAbbreviated(logfile::defaultDirectory()) +
        QStringLiteral("/telvane.log (telvane-demo.log with --demo), kept in up to four "
                       "files of 1 MiB."));
    // appMain calls parse, which does not act on help or version by itself. They are registered
    // for the help text and so that parse knows them.
    p.addHelpOption();
    p.addVersionOption();
    // demo and verbose are registered although applyOverride does not read them; otherwise parse
    // would reject them as unknown options.
    p.addOptions({device, cmdPort, httpPort, firmwarePort, updateServer, demo, verbose});
  }
};

// Returns false with *error set when a port is invalid. In that case setOverride is not reached,
// so none of the command line's values take effect.
bool applyOverride(const QCommandLineParser& p, const Options& o, QString* error) {
  Endpoints::applyEnvironment();
  // Read after applyEnvironment, so that e starts from the environment's values and an option that
  // is not given leaves them as they are.
  EndpointOverride e = Endpoints::override_();
  if (p.isSet(o.device)) e.host = p.value(o.device);
  // Returns true both when the option is absent, leaving out untouched, and when a valid port was
  // stored.
  auto port = [&](const QCommandLineOption& opt, std::optional<quint16>& out) {
    if (!p.isSet(opt)) return true;
    bool ok = false;
    const uint v = p.value(opt).toUInt(&ok);
    // Text such as "abc" or "-1" fails the conversion. 70000 converts but needs the range test,
    // since the cast below would turn it into 4464. Zero passes for all three ports.
    if (!ok || v > 65535) {
      *error = QStringLiteral("Invalid port for --") + opt.names().constFirst() +
               QStringLiteral(": ") + p.value(opt);
      return false;
    }
    out = static_cast<quint16>(v);
    return true;
  };
  // The checks stop at the first invalid port, so the message names just that one.
  if (!port(o.cmdPort, e.cmdPort) || !port(o.httpPort, e.httpPort) ||
      !port(o.firmwarePort, e.firmwarePort))
    return false;
  if (p.isSet(o.updateServer)) e.updateServerBase = p.value(o.updateServer);
  Endpoints::setOverride(e);
  return true;
}

}  // namespace

bool appHandleInfoOptions(const QStringList& arguments, int* exitCode) {
  QTextStream out(stdout);
  // The first matching argument decides: with both --version and --help given, the earlier one is
  // answered. *exitCode is written only when the result is true.
  for (const QString& a : arguments) {
    if (a == QLatin1String("--version") || a == QLatin1String("-v")) {
      out << "Telvane " << QStringLiteral(TELVANE_VERSION_TEXT) << Qt::endl;
      *exitCode = 0;
      return true;
    }
    if (a == QLatin1String("--help") || a == QLatin1String("-h") ||
        a == QLatin1String("--help-all")) {
      QCommandLineParser p;
      Options o;
      o.addTo(p);
      // No application object yet, so Qt cannot know the program's name.
      out << p.helpText().replace(QLatin1String("<executable_name>"), QLatin1String("telvane"));
      *exitCode = 0;
      return true;
    }
  }
  return false;
}

int appMain(QApplication& app, const QStringList& arguments) {
  QCommandLineParser parser;
  Options options;
  options.addTo(parser);
  // parse takes the first list element as the program's name and skips it, so a name is put in
  // front of the arguments; without it the first real argument would be lost.
  if (!parser.parse(QStringList{QStringLiteral("telvane")} + arguments)) {
    QTextStream(stderr) << parser.errorText() << Qt::endl;
    return 2;
  }
  QString error;
  if (!applyOverride(parser, options, &error)) {
    QTextStream(stderr) << error << Qt::endl;
    return 2;
  }

  App::applyTheme(app);
  // The endpoints are settled by now, so what bootstrap and buildWindow create can rely on them.
  // The window is declared after the application and is therefore destroyed before it, while the
  // QApplication, owned by the caller, outlives both.
  const std::unique_ptr<App> application = bootstrap();
  const std::unique_ptr<MainWindow> window = application->buildWindow();
  window->setUpAndShow();
  return app.exec();
}
