/*
 * Prepares the process before its window exists: it sets the desktop identity, claims the
 * single-instance guard, then installs the log file. A start that finds another instance stops
 * after the guard step, so it never touches the log. Otherwise the guard lives as long as the
 * session, and its activation signal raises the windows of this process.
 */
#include "desktop_session.h"

#include "util/log.h"
#include "util/log_file.h"
#include "util/single_instance.h"

#include <QApplication>
#include <QIcon>
#include <QWidget>

namespace {

// The visible top-level window comes forward (restored when minimised).
void raiseWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // Hidden windows, popups and tooltips are passed over, so a request never reveals something
    // the program had not shown.
    if (!w->isWindow() || !w->isVisible() || w->windowType() == Qt::Popup ||
        w->windowType() == Qt::ToolTip)
      continue;
    if (w->isMinimized()) w->showNormal();
    w->raise();
    w->activateWindow();
  }
}

}  // namespace

DesktopSession::DesktopSession() = default;
DesktopSession::~DesktopSession() {
  // The guard goes first, while the log file is still installed, so messages from its teardown can
  // still be written there.
  _instance.reset();
  logfile::uninstall();
}

bool DesktopSession::begin(QApplication& app, const QStringList& arguments, int* exitCode) {
  const bool demo = arguments.contains(QStringLiteral("--demo"));
  QGuiApplication::setDesktopFileName(QStringLiteral("org.telvane.Telvane"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.telvane.Telvane"),
                                               QIcon(QStringLiteral(":/telvane.svg"))));

  // The demo claims a different name, so it can run beside the normal application.
  _instance = std::make_unique<SingleInstance>(
      SingleInstance::defaultDirectory(),
      demo ? QStringLiteral("telvane-demo") : QStringLiteral("telvane"));
  QString error;
  const SingleInstance::Role role = _instance->start(&error);
  if (role == SingleInstance::Role::Notified) {
    qCInfo(lcApp) << "Telvane is already running; its window was brought to the front";
    *exitCode = 0;
    return false;
  }

  // Only the instance writes the log file (a later start must not rotate it under the first).
  logfile::Options log;
  log.fileName = demo ? QStringLiteral("telvane-demo.log") : QStringLiteral("telvane.log");
  log.verbose = arguments.contains(QStringLiteral("--verbose"));
  QString logError;
  if (!logfile::install(log, &logError)) qCWarning(lcApp).noquote() << logError;

  // For any other role left here the error is logged and begin() still returns true.
  if (role == SingleInstance::Role::First) {
    QObject::connect(_instance.get(), &SingleInstance::activationRequested, &app, raiseWindow);
  } else {
    // Running without the guard beats not running at all.
    qCWarning(lcApp).noquote() << error;
  }
  return true;
}
