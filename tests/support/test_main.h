#pragma once

// Test programs: the test classes of one folder are built into one program (tests/CMakeLists.txt),
// and CTest runs each class in a process of its own, naming it by its source file. A test file
// ends with TELVANE_TEST_MAIN(Class) (a QApplication, for tests that show widgets) or
// TELVANE_GUILESS_TEST_MAIN(Class) (a QCoreApplication) where a lone program would use
// QTEST_MAIN / QTEST_GUILESS_MAIN; the class then runs exactly as under those macros.

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>
#include <QTest>

namespace telvane_test {

using RunFunction = int (*)(int argc, char** argv, const char* sourceFile);

// Records a test class under its source file; returns a dummy for a static initialiser.
int registerTest(const char* sourceFile, RunFunction run);

// The arguments that run this test class again in a new process of this program (for tests that
// start themselves as a child): QCoreApplication::applicationFilePath() with these.
QStringList programArguments();

template <typename TestObject, typename Application>
int run(int argc, char** argv, const char* sourceFile) {
  QTest::Internal::callInitMain<TestObject>();
  Application app(argc, argv);
  app.setAttribute(Qt::AA_Use96Dpi, true);
  // Every test class runs in a process of its own, but the classes of one folder share one
  // program, and tests of one program run side by side: named after its class, each process has
  // its own test-mode folders (preferences, caches, application data) as a program of its own had.
  app.setApplicationName(QString::fromLatin1(TestObject::staticMetaObject.className()));
  TestObject tc;
  QTest::setMainSourcePath(sourceFile);
  return QTest::qExec(&tc, argc, argv);
}

}  // namespace telvane_test

#define TELVANE_TEST_REGISTER_(TestObject, Application)                 \
  [[maybe_unused]] static const int telvaneTestRegistered##TestObject = \
      telvane_test::registerTest(__FILE__, &telvane_test::run<TestObject, Application>);
#define TELVANE_TEST_MAIN(TestObject) TELVANE_TEST_REGISTER_(TestObject, QApplication)
#define TELVANE_GUILESS_TEST_MAIN(TestObject) TELVANE_TEST_REGISTER_(TestObject, QCoreApplication)
