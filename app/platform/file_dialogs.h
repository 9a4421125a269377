#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>

// The system's file and folder dialogs, and its file manager. The host's implementation
// (platform/ui/qt_file_dialogs) opens them window-modal over the main window; tests install fakes
// through PlatformServices.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;

  // The file-open dialog titled `title`, opened in `startFolder`: several files may be chosen,
  // only files whose extension is one of `extensions` (without the dot) are offered. Completes
  // with the chosen paths; empty when the user cancelled.
  virtual QCoro::Task<QStringList> openFiles(QString title, QStringList extensions,
                                             QString startFolder) = 0;
  // The folder dialog titled `title`, opened in `startFolder`. Completes with the chosen folder;
  // empty when cancelled.
  virtual QCoro::Task<QString> chooseFolder(QString title, QString startFolder) = 0;
  // The save dialog titled `title`, starting at `suggestedPath`, for a file named
  // `filterName` with one of `extensions` (the first is added when the user types none).
  // Completes with the chosen path; empty when cancelled.
  virtual QCoro::Task<QString> saveFile(QString title, QString suggestedPath, QString filterName,
                                        QStringList extensions) = 0;
  // Shows `folder` in the system's file manager.
  virtual void showFolder(QString folder) = 0;
};
