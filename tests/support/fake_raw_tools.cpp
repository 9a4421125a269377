/*
 * Answers file dialogs from queues the test fills, and replaces the demosaic call with one that
 * tests can block and inspect. The dialog methods never suspend: they log the request, then take
 * the front answer. The demosaic half keeps its state in file-level variables guarded by one
 * mutex, since calls may run on several threads. Held calls sleep on a wait condition until
 * release() or reset() wakes them.
 */
#include "support/fake_raw_tools.h"

#include <algorithm>

#include <QMutex>
#include <QWaitCondition>

QCoro::Task<QStringList> FakeFileDialogs::openFiles(QString title, QStringList extensions,
                                                    QString startFolder) {
  startFolders << startFolder;
  calls << QStringLiteral("files ") + title + QLatin1Char(' ') + extensions.join(QLatin1Char(','));
  QStringList answer;
  if (!fileAnswers.isEmpty()) answer = fileAnswers.takeFirst();
  co_return answer;
}

QCoro::Task<QString> FakeFileDialogs::chooseFolder(QString title, QString startFolder) {
  startFolders << startFolder;
  calls << QStringLiteral("folder ") + title;
  QString answer;
  if (!folderAnswers.isEmpty()) answer = folderAnswers.takeFirst();
  co_return answer;
}

QCoro::Task<QString> FakeFileDialogs::saveFile(QString title, QString suggestedPath, QString,
                                               QStringList extensions) {
  calls << QStringLiteral("save ") + title + QLatin1Char(' ') + suggestedPath + QLatin1Char(' ') +
               extensions.join(QLatin1Char(','));
  QString answer;
  if (!saveAnswers.isEmpty()) answer = saveAnswers.takeFirst();
  co_return answer;
}

void FakeFileDialogs::showFolder(QString folder) {
  calls << QStringLiteral("show ") + folder;
}

namespace fake_demosaic {
namespace {
QMutex lock;
QWaitCondition released;
QList<Call> recorded;
bool held = false;
QString heldFile;
int startedCount = 0;
}  // namespace

int function(const char* in, const char* out, int flag) {
  QMutexLocker locker(&lock);
  ++startedCount;
  const QString input = QString::fromUtf8(in);
  // wait() gives up the mutex while asleep, so other calls and release() can proceed; the loop
  // tests the hold again after each wake.
  while (held || (!heldFile.isEmpty() && input.section(QLatin1Char('/'), -1) == heldFile))
    released.wait(&lock);
  recorded << Call{input, QString::fromUtf8(out), flag};
  // Only the part after the last slash counts: "/bad/a.raw" gives 0, "/x/bad1.raw" gives 3.
  return input.section(QLatin1Char('/'), -1).contains(QLatin1String("bad")) ? 3 : 0;
}

QList<Call> calls() {
  QMutexLocker locker(&lock);
  return recorded;
}

QList<Call> sortedCalls() {
  // Sorts a copy, so the lock is not held meanwhile; calls with equal inputs may come in either
  // order.
  QList<Call> sorted = calls();
  std::sort(sorted.begin(), sorted.end(),
            [](const Call& a, const Call& b) { return a.input < b.input; });
  return sorted;
}

void reset() {
  QMutexLocker locker(&lock);
  recorded.clear();
  held = false;
  heldFile.clear();
  startedCount = 0;
  // A call woken here records itself after the clearing, so it appears in the new list.
  released.wakeAll();
}

void hold() {
  QMutexLocker locker(&lock);
  held = true;
}

void holdFile(const QString& fileName) {
  QMutexLocker locker(&lock);
  // Replaces any earlier name; an empty one holds nothing.
  heldFile = fileName;
}

void release() {
  QMutexLocker locker(&lock);
  held = false;
  heldFile.clear();
  released.wakeAll();
}

int started() {
  QMutexLocker locker(&lock);
  return startedCount;
}
}  // namespace fake_demosaic
