/*
 * Sends Qt's log messages to stderr and to a size-limited file, with the values of password-like
 * keys replaced by ***. install() opens the file and hooks handler() into Qt; each message is then
 * formatted, masked and written under the lock, after a rotation if it would not fit. The
 * settings, the open file and the previous handler live in one shared Sink guarded by its mutex.
 * If the file cannot be opened, the handler is installed all the same and can still write to
 * stderr. uninstall() puts the previous handler back and closes the file.
 */
#include "util/log_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cstdio>
#include <memory>

namespace logfile {
namespace {

struct Sink {
  // Recursive: a message raised while a line is written (by Qt itself) must not deadlock.
  QRecursiveMutex mutex;
  Options options;
  std::unique_ptr<QFile> file;
  // Kept only to be restored by uninstall(); messages are not passed on to it.
  QtMessageHandler previous = nullptr;
  bool installed = false;
};

Sink& sink() {
  static Sink s;
  return s;
}

// Number 0 is the live file itself; "a.log" with 2 gives "a.log.2".
QString numbered(const QString& base, int n) {
  return n == 0 ? base : base + QLatin1Char('.') + QString::number(n);
}

// Moves name -> name.1 -> ... -> name.keep (the oldest is dropped) and opens a fresh file.
void rotate(Sink& s) {
  const QString base = s.file->fileName();
  s.file->close();
  // QFile::rename does not overwrite, so the last slot is emptied first and the loop runs
  // downwards. With keep = 2: drop .2, move .1 to .2, then the live file to .1.
  QFile::remove(numbered(base, s.options.keep));
  for (int i = s.options.keep - 1; i >= 0; --i)
    if (QFile::exists(numbered(base, i))) QFile::rename(numbered(base, i), numbered(base, i + 1));
  // With nothing to keep, the loop moves no file. The old one must be gone, or the append mode
  // below would continue it.
  if (s.options.keep <= 0) QFile::remove(base);
  (void)s.file->open(QIODevice::WriteOnly | QIODevice::Append);
}

const char* levelName(QtMsgType type) {
  switch (type) {
    case QtDebugMsg:
      return "D";
    case QtInfoMsg:
      return "I";
    case QtWarningMsg:
      return "W";
    case QtCriticalMsg:
      return "E";
    case QtFatalMsg:
      return "F";
  }
  return "?";
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  Sink& s = sink();
  QString line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char(' ') +
                 QLatin1String(levelName(type)) + QLatin1Char(' ');
  if (context.category && qstrcmp(context.category, "default") != 0)
    line += QLatin1String(context.category) + QLatin1String(": ");
  // Masking comes before the truncation below, which could cut off the closing quote that the JSON
  // pattern needs.
  line += redact(message);
  line += QLatin1Char('\n');
  QByteArray bytes = line.toUtf8();

  QMutexLocker lock(&s.mutex);
  if (s.options.toStderr) {
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
  }
  if (s.file && s.file->isOpen()) {
    // A line longer than the whole limit is cut to exactly maxBytes, newline included.
    if (bytes.size() > s.options.maxBytes) {
      bytes.truncate(static_cast<qsizetype>(s.options.maxBytes) - 1);
      bytes.append('\n');
    }
    // An empty file is never rotated. With a limit of 1000 and 950 bytes written, a line of 50
    // still fits and one of 51 rotates.
    if (s.file->size() > 0 && s.file->size() + bytes.size() > s.options.maxBytes) rotate(s);
    // Reopening after a rotation can fail; the line is then missing from the file, but logging
    // goes on.
    if (s.file->isOpen()) {
      s.file->write(bytes);
      // Hands each line to the system at once, so a crash of the program does not lose buffered
      // lines.
      s.file->flush();
    }
  }
}

}  // namespace

QString defaultDirectory() {
#ifdef _WIN32
  return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
         QStringLiteral("/log");
#else
  QString state = qEnvironmentVariable("XDG_STATE_HOME");
  // The XDG base directory rules require an absolute path; a relative one is ignored.
  if (state.isEmpty() || !QDir::isAbsolutePath(state))
    state = QDir::homePath() + QStringLiteral("/.local/state");
  return state + QStringLiteral("/telvane");
#endif
}

// May be called again to change the options or the file. A false result concerns only the file:
// the handler and the filter rules are in place either way.
bool install(const Options& options, QString* error) {
  Sink& s = sink();
  QString problem;
  {
    QMutexLocker lock(&s.mutex);
    s.options = options;
    if (s.options.directory.isEmpty()) s.options.directory = defaultDirectory();
    // Closes the earlier file first; if the new one fails, s.file stays null and the handler skips
    // file output.
    s.file.reset();
    auto file =
        std::make_unique<QFile>(s.options.directory + QLatin1Char('/') + s.options.fileName);
    if (!QDir().mkpath(s.options.directory)) {
      problem = QStringLiteral("cannot create the log folder ") + s.options.directory;
    } else if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
      problem = QStringLiteral("cannot write the log file ") + file->fileName() +
                QStringLiteral(": ") + file->errorString();
    } else {
      // The log is the user's own business.
      file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
      s.file = std::move(file);
    }
    // On a repeated call the current handler is already ours; recording it as previous would make
    // uninstall() restore it instead of the real one.
    if (!s.installed) {
      s.previous = qInstallMessageHandler(handler);
      s.installed = true;
    }
  }
  // Outside the lock: changing the rules may itself log.
  QLoggingCategory::setFilterRules(options.verbose ? QStringLiteral("telvane.*.debug=true")
                                                   : QStringLiteral("telvane.*.debug=false"));
  if (error) *error = problem;
  return problem.isEmpty();
}

void uninstall() {
  Sink& s = sink();
  QMutexLocker lock(&s.mutex);
  if (!s.installed) return;
  qInstallMessageHandler(s.previous);
  s.installed = false;
  s.previous = nullptr;
  s.file.reset();
}

QString path() {
  Sink& s = sink();
  QMutexLocker lock(&s.mutex);
  return s.file ? s.file->fileName() : QString();
}

// Keeps the key and the quotes and replaces just the value: psk=abc&x=1 becomes psk=***&x=1.
QString redact(const QString& line) {
  // "passwd":"value" (escaped quotes inside the value included) and passwd=value.
  static const QRegularExpression json(
      QStringLiteral(
          R"((\"(?:passwd|password|passphrase|psk|pwd)\"\s*:\s*\")(?:[^\"\\]|\\.)*(\"))"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression pair(
      QStringLiteral(R"(\b((?:passwd|password|passphrase|psk|pwd)=)[^&\s\"']*)"),
      QRegularExpression::CaseInsensitiveOption);
  // A cheap test that spares most lines the two expressions. Each key in them contains one of
  // these three texts; a new key must be covered here too, or it would never be masked.
  if (!line.contains(QLatin1String("pass"), Qt::CaseInsensitive) &&
      !line.contains(QLatin1String("psk"), Qt::CaseInsensitive) &&
      !line.contains(QLatin1String("pwd"), Qt::CaseInsensitive))
    return line;
  QString out = line;
  out.replace(json, QStringLiteral("\\1***\\2"));
  out.replace(pair, QStringLiteral("\\1***"));
  return out;
}

}  // namespace logfile
