// The log file: it rotates at its bound keeping the newest lines, --verbose decides the debug
// lines, and password-like values never reach it.
#include "util/log_file.h"
#include "util/log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file that can't be opened reads as empty text, so a missing log shows up as a failed content
// check in the caller.
QString readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

// Each slot installs the log into a folder of its own, writes through the normal logging
// categories and reads the files back while the log is still installed. The checks therefore also
// need every line to be in the file as soon as the logging call returns.
class LogFileTest : public QObject {
  Q_OBJECT
  std::unique_ptr<QTemporaryDir> _dir;

  // The folder doesn't exist yet, so each install that uses these options also has to create it.
  // Standard error is off to keep the logged lines out of the test output.
  logfile::Options options() const {
    logfile::Options o;
    o.directory = _dir->path() + QStringLiteral("/state/telvane");  // created on install
    o.toStderr = false;
    return o;
  }

 private Q_SLOTS:
  void init() { _dir = std::make_unique<QTemporaryDir>(); }
  // Runs after failed slots too, and before the next init() replaces the folder the log was
  // writing to.
  void cleanup() { logfile::uninstall(); }

  void rotatesAtItsBoundKeepingTheNewestLines() {
    logfile::Options o = options();
    o.maxBytes = 1000;
    o.keep = 2;
    QVERIFY(logfile::install(o));
    const QString base = logfile::path();
    QCOMPARE(base, o.directory + QStringLiteral("/telvane.log"));
    // Even without the time stamp a line takes at least 45 characters, so 120 lines need over 5400
    // bytes. Three files of at most 1000 bytes can't hold that, and the oldest lines must go.
    for (int i = 0; i < 120; ++i) qCInfo(lcApp, "line %03d of the rotation test", i);

    QVERIFY(QFile::exists(base + QStringLiteral(".1")));
    QVERIFY(QFile::exists(base + QStringLiteral(".2")));
    QVERIFY(!QFile::exists(base + QStringLiteral(".3")));  // the oldest was dropped
    QVERIFY(QFileInfo(base).size() <= 1000);
    for (const QString& suffix : {QStringLiteral(".1"), QStringLiteral(".2")}) {
      QVERIFY(QFileInfo(base + suffix).size() <= 1000);
      // Rotation happens before a line would pass the bound, so a full file lacks less than one
      // line. More than 900 of 1000 bytes shows that it was really filled.
      QVERIFY(QFileInfo(base + suffix).size() > 900);  // filled, not rotated early
    }
    // Newest in the current file, in order and whole; .1 ends where the current file begins.
    const QStringList current = readAll(base).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(current.last().endsWith(QLatin1String("line 119 of the rotation test")));
    QVERIFY(current.last().contains(QLatin1String(" I telvane.app: ")));
    const QStringList previous =
        readAll(base + QStringLiteral(".1")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    static const QRegularExpression number(QStringLiteral("line (\\d+) of"));
    const int firstCurrent = number.match(current.first()).captured(1).toInt();
    const int lastPrevious = number.match(previous.last()).captured(1).toInt();
    // Zero would mean that nothing was rotated away or that the pattern didn't match, since
    // toInt() gives 0 for an empty capture.
    QVERIFY(firstCurrent > 0);
    QCOMPARE(lastPrevious + 1, firstCurrent);
  }

  void appendsToTheFileOfAnEarlierRun() {
    QVERIFY(logfile::install(options()));
    qCInfo(lcApp) << "first run";
    logfile::uninstall();
    QVERIFY(logfile::install(options()));
    qCInfo(lcApp) << "second run";
    const QString text = readAll(logfile::path());
    QVERIFY(text.contains(QLatin1String("first run")));
    QVERIFY(text.contains(QLatin1String("second run")));
  }

  void verboseDecidesTheDebugLines_data() {
    QTest::addColumn<bool>("verbose");
    QTest::newRow("default") << false;
    QTest::newRow("--verbose") << true;
  }
  void verboseDecidesTheDebugLines() {
    QFETCH(bool, verbose);
    logfile::Options o = options();
    o.verbose = verbose;
    QVERIFY(logfile::install(o));
    qCDebug(lcCmd) << "a debug line";
    qCWarning(lcCmd) << "a warning line";
    const QString text = readAll(logfile::path());
    // The debug line has to be present exactly when verbose is set, so one comparison covers both
    // rows; the warning below must appear in either case.
    QCOMPARE(text.contains(QLatin1String("D telvane.cmd: a debug line")), verbose);
    QVERIFY(text.contains(QLatin1String("W telvane.cmd: a warning line")));
  }

  void passwordValuesAreMasked_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("kept");
    QTest::newRow("password command")
        << QStringLiteral(
               "send {\"cmd\":\"wlancfg\",\"op\":\"modi_pwd\",\"passwd\":\"Hunter2-secret\"}")
        << QStringLiteral("Hunter2-secret")
        << QStringLiteral("\"op\":\"modi_pwd\",\"passwd\":\"***\"}");
    // The value goes on after an escaped quote. A mask that stopped at the first quote character
    // would leave b-secret in the file, so that tail is what the row looks for. It also has blanks
    // around the colon.
    QTest::newRow("escaped quote, spaces")
        << QStringLiteral("{\"password\" : \"a\\\"b-secret\", \"mode\":\"2\"}")
        << QStringLiteral("b-secret") << QStringLiteral("\"mode\":\"2\"");
    QTest::newRow("passphrase key")
        << QStringLiteral("{\"Passphrase\":\"Wifi-secret-9\"}") << QStringLiteral("Wifi-secret-9")
        << QStringLiteral("{\"Passphrase\":\"***\"}");
    // Here the value has no quotes and ends at the ampersand; the parameter after it must survive.
    QTest::newRow("query form") << QStringLiteral("GET /x?psk=Query-secret&ssid=STL_1")
                                << QStringLiteral("Query-secret")
                                << QStringLiteral("psk=***&ssid=STL_1");
  }
  void passwordValuesAreMasked() {
    QFETCH(QString, line);
    QFETCH(QString, secret);
    QFETCH(QString, kept);
    QVERIFY(logfile::install(options()));
    // Without noquote() the string would be written in quotes with its own quotes escaped, and the
    // file would no longer hold the line as the table gives it.
    qCWarning(lcCmd).noquote() << line;
    const QString text = readAll(logfile::path());
    QVERIFY2(!text.contains(secret), qPrintable(text));
    QVERIFY2(text.contains(kept), qPrintable(text));
  }

  void unwritableFolderIsReported() {
    QFile blocker(_dir->path() + QStringLiteral("/file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    logfile::Options o = options();
    // A folder can't be created below a plain file whatever the user's rights are, so this also
    // fails for root, unlike a folder made read-only.
    o.directory = blocker.fileName() + QStringLiteral("/telvane");  // below a plain file
    QString error;
    QVERIFY(!logfile::install(o, &error));
    QVERIFY(error.contains(o.directory));
    QVERIFY(logfile::path().isEmpty());
    // There is nothing to compare here; the call only has to return normally after the failed
    // install.
    qCWarning(lcApp) << "still handled without a file";
  }
};

int main(int argc, char** argv) {
  // The test environment mutes the debug lines through QT_LOGGING_RULES, which would override
  // the choice under test.
  qunsetenv("QT_LOGGING_RULES");
  // Created after the variable is removed, because Qt reads the rules while it sets up the
  // application object.
  QCoreApplication app(argc, argv);
  LogFileTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "log_file_test.moc"
