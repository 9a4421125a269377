#pragma once

#include <QString>
#include <QtGlobal>

// The process's log: every Qt message (qDebug, qCInfo(lcCmd), ...) goes to stderr and to a file in
// the user's state folder that rotates at a bound: when the next line would take the file over
// `maxBytes`, "name" becomes "name.1", "name.1" becomes "name.2" and so on, and the oldest beyond
// `keep` is dropped. Values of password-like keys ("passwd", "password", "passphrase", "psk") are
// masked in every line, in the file and on stderr, as a last guard; code never logs them anyway.
namespace logfile {

struct Options {
  QString directory;  // created when missing; empty: defaultDirectory()
  QString fileName = QStringLiteral("telvane.log");
  qint64 maxBytes = 1024 * 1024;
  int keep = 3;          // older files kept beside the current one
  bool verbose = false;  // turns on the debug lines of the telvane.* categories
  bool toStderr = true;
};

// $XDG_STATE_HOME/telvane, by default ~/.local/state/telvane (Windows: the local app data folder's
// "log" folder).
QString defaultDirectory();

// Installs the message handler. False, with the reason, when the file cannot be opened; lines then
// still reach stderr.
bool install(const Options& options, QString* error = nullptr);
// Restores the previous message handler and closes the file.
void uninstall();
// The current file's full path; empty when not installed.
QString path();

// `line` with the values of password-like keys replaced by "***" (JSON "key":"value" and
// key=value forms).
QString redact(const QString& line);

}  // namespace logfile
