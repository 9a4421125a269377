#pragma once

#include "platform/file_dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

// File dialogs answered by the test: each call takes the next prepared answer (none left: the
// user cancelled) and is recorded as "files TITLE EXTENSIONS" or "folder TITLE"; the file
// manager is not opened, only recorded.
class FakeFileDialogs : public FileDialogs {
 public:
  QList<QStringList> fileAnswers;
  QStringList folderAnswers;
  QStringList saveAnswers;
  QStringList calls;
  QStringList startFolders;  // where each call's dialog opened

  QCoro::Task<QStringList> openFiles(QString title, QStringList extensions,
                                     QString startFolder) override;
  QCoro::Task<QString> chooseFolder(QString title, QString startFolder) override;
  // Recorded as "save TITLE SUGGESTED-PATH EXTENSIONS".
  QCoro::Task<QString> saveFile(QString title, QString suggestedPath, QString filterName,
                                QStringList extensions) override;
  // Recorded as "show FOLDER".
  void showFolder(QString folder) override;
};

// A stand-in for the library's demosaic_start: records every call (input, output, flag) as it
// ends and fails every input whose file name contains "bad". While held, calls wait for
// release(); holdFile holds only the calls for that file name. The batch converts two files at
// once, so calls() lists them in the order they ended; sortedCalls() in the order of the inputs.
namespace fake_demosaic {
struct Call {
  QString input;
  QString output;
  int flag = 0;
  bool operator==(const Call&) const = default;
};
int function(const char* in, const char* out, int flag);
QList<Call> calls();
QList<Call> sortedCalls();
void reset();
void hold();
void holdFile(const QString& fileName);
void release();
// Calls that have started (also those still held).
int started();
}  // namespace fake_demosaic
