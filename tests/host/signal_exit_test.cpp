// The real program, ended by a signal: Ctrl-C (SIGINT) in its terminal and SIGTERM end it the way
// closing its window does, with exit code 0, and the demo takes its temporary folders with it.
#include "support/test_main.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class SignalExitTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
#ifdef TELVANE_EXE
  void signalEndsTheDemoInOrder_data() {
    QTest::addColumn<int>("number");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
  }
  void signalEndsTheDemoInOrder() {
    QFETCH(int, number);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString temp = dir.path() + QStringLiteral("/tmp");
    QVERIFY(QDir().mkpath(temp));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.insert(QStringLiteral("XDG_STATE_HOME"), dir.path() + QStringLiteral("/state"));
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("TMPDIR"), temp);
    env.remove(QStringLiteral("QT_LOGGING_RULES"));

    QProcess demo;
    demo.setProcessEnvironment(env);
    demo.start(QStringLiteral(TELVANE_EXE),
               {QStringLiteral("--demo"), QStringLiteral("--verbose")});
    QString log;
    const auto said = [&](QLatin1String text) {
      log += QString::fromUtf8(demo.readAllStandardError());
      return log.contains(text);
    };
    // The enter page follows the network: the window is up and the demo runs.
    QTRY_VERIFY_WITH_TIMEOUT(said(QLatin1String("Device discover service start")), 60000);
    constexpr auto kAll = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden;
    QVERIFY(!QDir(temp).isEmpty(kAll));  // the demo's media and packages

    QCOMPARE(::kill(pid_t(demo.processId()), number), 0);
    const bool ended = demo.waitForFinished(30000);
    if (!ended) demo.kill();
    QVERIFY(ended);
    QCOMPARE(demo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(demo.exitCode(), 0);
    QVERIFY2(QDir(temp).isEmpty(kAll), qPrintable(QDir(temp).entryList(kAll).join(u' ')));
  }
#endif
};

TELVANE_GUILESS_TEST_MAIN(SignalExitTest)
#include "signal_exit_test.moc"
