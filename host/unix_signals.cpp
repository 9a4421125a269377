#include "unix_signals.h"

#include "util/log.h"

#include <QApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
// [0] is read by the UI thread, [1] written by the handler. One pair per process.
int g_pair[2] = {-1, -1};

extern "C" void onUnixSignal(int number) {
  const int saved = errno;  // a handler must leave errno as it found it
  const char byte = static_cast<char>(number);
  [[maybe_unused]] const ssize_t written = ::write(g_pair[1], &byte, 1);
  errno = saved;
}
}  // namespace

QuitOnSignals::QuitOnSignals(QObject* parent) : QObject(parent) {
  if (g_pair[0] >= 0) return;  // already installed in this process
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pair) != 0) {
    qCWarning(lcApp) << "SIGINT and SIGTERM end the program at once:" << std::strerror(errno);
    return;
  }
  // A full pair must never block the handler (the UI thread reads it soon enough).
  ::fcntl(g_pair[1], F_SETFL, ::fcntl(g_pair[1], F_GETFL) | O_NONBLOCK);
  _notifier = new QSocketNotifier(g_pair[0], QSocketNotifier::Read, this);
  connect(_notifier, &QSocketNotifier::activated, this, &QuitOnSignals::onSignal);

  struct sigaction action {};
  action.sa_handler = onUnixSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, &_oldInt);
  ::sigaction(SIGTERM, &action, &_oldTerm);
  _installed = true;
}

QuitOnSignals::~QuitOnSignals() {
  if (!_installed) return;
  restoreDefaults();
  delete _notifier;
  ::close(g_pair[0]);
  ::close(g_pair[1]);
  g_pair[0] = g_pair[1] = -1;
}

void QuitOnSignals::restoreDefaults() {
  ::sigaction(SIGINT, &_oldInt, nullptr);
  ::sigaction(SIGTERM, &_oldTerm, nullptr);
}

void QuitOnSignals::onSignal() {
  char byte = 0;
  if (::read(g_pair[0], &byte, 1) != 1) return;
  _notifier->setEnabled(false);
  restoreDefaults();
  qCInfo(lcApp).noquote() << (byte == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM"))
                          << "received: closing the window";
  QApplication::closeAllWindows();
  // Also when a window stayed open, or none is shown yet.
  QCoreApplication::quit();
  Q_EMIT quitRequested();
}
