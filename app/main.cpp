#include "main.h"

#include "app.h"
#include "bootstrap.h"
#include "network/endpoints.h"
#include "widget/main_window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

#include <memory>

namespace {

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

  void addTo(QCommandLineParser& p) {
    p.setApplicationDescription(
        QStringLiteral("Telvane, the desktop companion of the Wi-Fi smart telescope.\n"
                       "Environment: TELVANE_DEVICE, TELVANE_CMD_PORT, TELVANE_HTTP_PORT, "
                       "TELVANE_FIRMWARE_PORT, TELVANE_UPDATE_SERVER set the same as the options."));
    p.addHelpOption();
    p.addVersionOption();
    p.addOptions({device, cmdPort, httpPort, firmwarePort, updateServer, demo});
  }
};

bool applyOverride(const QCommandLineParser& p, const Options& o, QString* error) {
  Endpoints::applyEnvironment();
  EndpointOverride e = Endpoints::override_();
  if (p.isSet(o.device)) e.host = p.value(o.device);
  auto port = [&](const QCommandLineOption& opt, std::optional<quint16>& out) {
    if (!p.isSet(opt)) return true;
    bool ok = false;
    const uint v = p.value(opt).toUInt(&ok);
    if (!ok || v > 65535) {
      *error = QStringLiteral("Invalid port for --") + opt.names().constFirst() +
               QStringLiteral(": ") + p.value(opt);
      return false;
    }
    out = static_cast<quint16>(v);
    return true;
  };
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
  for (const QString& a : arguments) {
    if (a == QLatin1String("--version") || a == QLatin1String("-v")) {
      out << "Telvane " << QStringLiteral(TELVANE_VERSION_TEXT) << Qt::endl;
      *exitCode = 0;
      return true;
    }
    if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      QCommandLineParser p;
      Options o;
      o.addTo(p);
      out << p.helpText();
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
  std::unique_ptr<MainWindow> window(bootstrap());
  window->setUpAndShow();
  return app.exec();
}
