// The telvane executable: process set-up, the application version, the platform services, and
// the application entry with the command-line arguments.
#include "main.h"
#include "demo.h"
#include "desktop_session.h"
#include "platform/platform_services.h"
#include "platform_setup.h"
#ifndef _WIN32
#include "unix_signals.h"
#endif

#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>

#include <memory>

#ifdef _WIN32
#include <windows.h>

#include <io.h>
#include <cstdio>

namespace {
// Attach to the parent's console so that output reaches it; with none and a debugger present,
// open a console of our own.
void attachConsole() {
  if (::AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!::IsDebuggerPresent() || !::AllocConsole()) return;
  FILE* unused = nullptr;
  if (freopen_s(&unused, "CONOUT$", "w", stdout)) _dup2(_fileno(stdout), 1);
  if (freopen_s(&unused, "CONOUT$", "w", stderr)) _dup2(_fileno(stdout), 2);
  std::ios::sync_with_stdio();
}
}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  attachConsole();
#endif
  QCoreApplication::setApplicationName(QStringLiteral("Telvane"));
  QCoreApplication::setOrganizationName(QStringLiteral("Telvane"));
  QCoreApplication::setApplicationVersion(QStringLiteral(TELVANE_VERSION_TEXT));

  // --help and --version answer without a window (and so without a display); they are plain
  // ASCII, so the raw command line is enough to spot them.
  QStringList raw;
  for (int i = 1; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
  int exitCode = 0;
  if (appHandleInfoOptions(raw, &exitCode)) return exitCode;

  QApplication app(argc, argv);
#ifndef _WIN32
  // Ctrl-C and SIGTERM close the window; the run then ends in order (the demo's folders go).
  const QuitOnSignals quitOnSignals;
#endif
  // Everything else from the application object: Qt has taken out its own options
  // ("-platform xcb", "-style", ...), and on Windows the arguments come from the wide command
  // line, so names outside the local code page arrive intact.
  const QStringList arguments = QCoreApplication::arguments().mid(1);
  DesktopSession session;
  if (!session.begin(app, arguments, &exitCode)) return exitCode;
  // --demo: a simulated telescope in this process, reached only on loopback.
  std::unique_ptr<Demo> demo;
  if (arguments.contains(QStringLiteral("--demo"))) {
    demo = std::make_unique<Demo>();
#ifndef _WIN32
    // A signal while the demo is being prepared ends the preparation (no window yet).
    QObject::connect(&quitOnSignals, &QuitOnSignals::quitRequested, &app,
                     [raw = demo.get()] { raw->stop(); });
#endif
    QString error;
    if (!demo->start(&error)) {
      QTextStream(stderr) << "telvane --demo: " << error << Qt::endl;
      return 1;
    }
    PlatformServices::install(demo->services());
  } else {
    PlatformServices::install(createPlatformServices());
  }
  const int code = appMain(app, arguments);
  // The services hold Qt objects: release them while the application still exists.
  PlatformServices::install({});
  return code;
}
