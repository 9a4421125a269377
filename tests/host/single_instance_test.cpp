// One instance per user: a later start reaches the first and ends with 0, a lock left by a killed
// process does not block, and the demo runs beside the normal instance. Other processes are this
// test program in its helper mode ("--hold DIR NAME") and the real telvane executable.
#include "util/single_instance.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// Helper mode: take the instance and report what happens on stdout.
int hold(const QString& directory, const QString& name) {
  // Constructing it takes nothing; start() decides the role, so the signal is connected before the
  // first request can arrive.
  SingleInstance instance(directory, name);
  QObject::connect(&instance, &SingleInstance::activationRequested, [] {
    std::fputs("activated\n", stdout);
    // The parent reads stdout through a pipe, which is fully buffered. Without the flush the line
    // would stay in this running process and the parent's wait would time out.
    std::fflush(stdout);
  });
  switch (instance.start()) {
    case SingleInstance::Role::First:
      std::fputs("role:first\n", stdout);
      std::fflush(stdout);
      // The first instance stays in the event loop until the parent kills it. The other roles
      // return at once, and their unflushed line goes out when the process exits normally.
      return QCoreApplication::exec();
    case SingleInstance::Role::Notified:
      std::fputs("role:notified\n", stdout);
      return 0;
    case SingleInstance::Role::Failed:
      std::fputs("role:failed\n", stdout);
      return 1;
  }
  return 1;
}

// A second process running this same program with "--hold". The output is kept for the helper's
// whole life, so a line can be asked for at any time after it was printed.
struct Helper {
  QProcess process;
  QString output;

  void start(const QString& directory, const QString& name) {
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--hold"), directory, name});
  }
  bool said(const QString& line) {
    // Each read empties the process's buffer, so the text is collected here; a line that arrives
    // in two pieces matches once its rest is in. Whole lines are compared, not parts of them.
    output += QString::fromUtf8(process.readAllStandardOutput());
    return output.split(QLatin1Char('\n')).contains(line);
  }
  // A failed QVERIFY or QCOMPARE returns from the test at once, so the child is ended here and not
  // at the end of each test.
  ~Helper() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished();
    }
  }
};

}  // namespace

class SingleInstanceTest : public QObject {
  Q_OBJECT
  std::unique_ptr<QTemporaryDir> _dir;
  // No test creates this subfolder itself; the first start has to cope with its absence.
  QString folder() const { return _dir->path() + QStringLiteral("/telvane"); }

 private Q_SLOTS:
  // Runs before each test. Replacing the pointer removes the previous folder, so no lock or socket
  // passes from one test to the next.
  void init() { _dir = std::make_unique<QTemporaryDir>(); }

  void laterStartAsksTheFirstAndIsToldToEnd() {
    Helper first;
    first.start(folder(), QStringLiteral("telvane"));
    QTRY_VERIFY_WITH_TIMEOUT(first.said(QStringLiteral("role:first")), 20000);

    SingleInstance second(folder(), QStringLiteral("telvane"));
    QString error;
    // This call blocks the test's thread, which is fine because the first instance answers from
    // its own process.
    QCOMPARE(second.start(&error), SingleInstance::Role::Notified);
    QTRY_VERIFY(first.said(QStringLiteral("activated")));
    QCOMPARE(first.process.state(), QProcess::Running);  // the first goes on
  }

  void lockOfAKilledProcessDoesNotBlock() {
    Helper killed;
    killed.start(folder(), QStringLiteral("telvane"));
    QTRY_VERIFY_WITH_TIMEOUT(killed.said(QStringLiteral("role:first")), 20000);
    killed.process.kill();  // SIGKILL: nothing is cleaned up
    QVERIFY(killed.process.waitForFinished());
    // Never started: it only tells the paths, to prove that the killed process really left both
    // files behind.
    SingleInstance probe(folder(), QStringLiteral("telvane"));
    QVERIFY(QFile::exists(probe.lockPath()));
    QVERIFY(QFile::exists(probe.socketPath()));

    SingleInstance next(folder(), QStringLiteral("telvane"));
    QString error;
    QCOMPARE(next.start(&error), SingleInstance::Role::First);
    // ... and it is reachable through the socket the dead process left behind.
    QSignalSpy activated(&next, &SingleInstance::activationRequested);
    Helper later;
    later.start(folder(), QStringLiteral("telvane"));
    QVERIFY(later.process.waitForStarted());
    // `next` lives in this thread, so the wait must run the event loop, as the QTRY macros do. A
    // blocking waitForFinished() here would keep it from answering the later start.
    QTRY_VERIFY_WITH_TIMEOUT(activated.size() == 1, 20000);
    QTRY_COMPARE(later.process.state(), QProcess::NotRunning);
    QVERIFY(later.said(QStringLiteral("role:notified")));
    QCOMPARE(later.process.exitCode(), 0);
  }

  void demoHasALockOfItsOwn() {
    // Same folder, different name: only the name keeps the two locks apart.
    SingleInstance normal(folder(), QStringLiteral("telvane"));
    QCOMPARE(normal.start(), SingleInstance::Role::First);
    Helper demo;
    demo.start(folder(), QStringLiteral("telvane-demo"));
    QTRY_VERIFY_WITH_TIMEOUT(demo.said(QStringLiteral("role:first")), 20000);
  }

  void unusableFolderFails() {
    // A regular file stands where a parent folder is needed, so nothing can be created below it.
    QFile blocker(_dir->path() + QStringLiteral("/file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SingleInstance instance(blocker.fileName() + QStringLiteral("/telvane"),
                            QStringLiteral("telvane"));
    QString error;
    QCOMPARE(instance.start(&error), SingleInstance::Role::Failed);
    QVERIFY(!error.isEmpty());
  }

#ifdef TELVANE_EXE
  // The real program: a second `telvane --demo` reaches the first, which brings its window
  // forward, and ends with 0.
  void secondTelvaneEndsAndRaisesTheFirst() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Runtime, state and home folders all lie in the temporary one, so an instance the user has
    // running is neither found nor disturbed.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), _dir->path());
    env.insert(QStringLiteral("XDG_STATE_HOME"), _dir->path() + QStringLiteral("/state"));
    env.insert(QStringLiteral("HOME"), _dir->path());
    // Inherited rules could silence the log lines this test waits for.
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    const QString exe = QStringLiteral(TELVANE_EXE);
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(exe, {QStringLiteral("--demo")});
    QString firstLog;
    const auto firstSaid = [&](QLatin1String text) {
      firstLog += QString::fromUtf8(first.readAllStandardError());
      return firstLog.contains(text);
    };
    // The second start must come after this line; otherwise the two would race for the lock and
    // either could be first.
    QTRY_VERIFY_WITH_TIMEOUT(firstSaid(QLatin1String("single instance: listening")), 60000);

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(exe, {QStringLiteral("--demo")});
    // Blocking is fine here, as both instances are separate processes with their own event loops.
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(QString::fromUtf8(second.readAllStandardError())
                .contains(QLatin1String("already running")));
    QTRY_VERIFY(firstSaid(QLatin1String("a second start asked for the window")));
    QCOMPARE(first.state(), QProcess::Running);
    // The lines are in the demo's log file too.
    QFile log(_dir->path() + QStringLiteral("/state/telvane/telvane-demo.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("a second start asked for the window"));

    first.terminate();
    QVERIFY(first.waitForFinished(30000));
  }
#endif
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The helper mode needs exactly three arguments after the program name; any other command line
  // goes to Qt Test.
  if (argc == 4 && qstrcmp(argv[1], "--hold") == 0)
    return hold(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  SingleInstanceTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "single_instance_test.moc"
