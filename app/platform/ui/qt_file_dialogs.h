#pragma once

#include "platform/file_dialogs.h"

#include <memory>

// The Qt file and folder dialogs, window-modal over the main window (the system's own dialogs
// where the platform has them).
class QtFileDialogs : public FileDialogs {
 public:
  QCoro::Task<QStringList> openFiles(QString title, QStringList extensions,
                                     QString startFolder) override;
  QCoro::Task<QString> chooseFolder(QString title, QString startFolder) override;
  QCoro::Task<QString> saveFile(QString title, QString suggestedPath, QString filterName,
                                QStringList extensions) override;
  void showFolder(QString folder) override;

  // The installed dialogs, else one shared QtFileDialogs.
  static std::shared_ptr<FileDialogs> current();
  // Sends the kit's folder picker through current(), so every folder dialog of the application
  // goes through this seam (the host and the app call it once).
  static void installFolderPicker();
};
