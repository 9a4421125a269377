/*
 * Shows file and folder dialogs as coroutines that suspend while the person chooses, so the event
 * loop keeps running. Each request builds a window-modal QFileDialog, sets its mode and filter,
 * then hands it to one shared helper that opens it, awaits its finished signal and schedules its
 * deletion. Cancelling gives an empty list or string, not an error. The folder picker hook takes
 * the same path, but through whichever dialogs are installed at the time of the call.
 */
#include "platform/ui/qt_file_dialogs.h"

#include "platform/platform_services.h"
#include "shell/main_window.h"
#include "util/detached_task.h"
#include "widget/media_actions.h"
#include "widget/show_in_folder.h"

#include <qcoro/qcorosignal.h>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace {

QFileDialog* makeDialog(const QString& title, const QString& startFolder) {
  auto* dialog = new QFileDialog(MainWindow::current(), title, startFolder);
  // The dialog must survive its own closing: run() reads the selection after finished and then
  // deletes it.
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  dialog->setWindowModality(Qt::WindowModal);
  return dialog;
}

// For example, dng and 3fr give "RAW (*.dng *.DNG *.3fr *.3FR)"; an extension without letters,
// such as 001, is listed once.
QString nameFilter(const QStringList& extensions) {
  QStringList patterns;
  // Both cases: cameras name their files in upper case, and the desktop's own dialog may match
  // patterns case-sensitively.
  for (const QString& e : extensions) {
    patterns << QStringLiteral("*.") + e.toLower();
    if (e.toUpper() != e.toLower()) patterns << QStringLiteral("*.") + e.toUpper();
  }
  return QStringLiteral("RAW (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// Opens `dialog` and completes with what was chosen (empty when cancelled).
QCoro::Task<QStringList> run(QFileDialog* dialog) {
  // The main window is the parent and may destroy the dialog during the wait; the guard then reads
  // null and the result stays empty.
  QPointer<QFileDialog> guard(dialog);
  dialog->open();
  const auto finished = qCoro(dialog, &QDialog::finished);
  const auto code = co_await finished;
  QStringList chosen;
  if (guard && code == QDialog::Accepted) chosen = guard->selectedFiles();
  // Deletion is deferred because the coroutine may resume while the dialog is still emitting
  // finished.
  if (guard) guard->deleteLater();
  co_return chosen;
}

}  // namespace

QCoro::Task<QStringList> QtFileDialogs::openFiles(QString title, QStringList extensions,
                                                  QString startFolder) {
  QFileDialog* dialog = makeDialog(title, startFolder);
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setNameFilter(nameFilter(extensions));
  // The list of patterns is long; the filter's name says enough.
  dialog->setOption(QFileDialog::HideNameFilterDetails, true);
  auto chosen = run(dialog);
  co_return co_await chosen;
}

QCoro::Task<QString> QtFileDialogs::chooseFolder(QString title, QString startFolder) {
  QFileDialog* dialog = makeDialog(title, startFolder);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly, true);
  auto chosen = run(dialog);
  const QStringList folders = co_await chosen;
  co_return folders.isEmpty() ? QString() : folders.first();
}

QCoro::Task<QString> QtFileDialogs::saveFile(QString title, QString suggestedPath,
                                             QString filterName, QStringList extensions) {
  // Only the folder part goes here, so /a/m31.png starts in /a; selectFile() below fills in the
  // name.
  QFileDialog* dialog = makeDialog(title, QFileInfo(suggestedPath).absolutePath());
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  QStringList patterns;
  for (const QString& e : extensions) patterns << QStringLiteral("*.") + e;
  dialog->setNameFilter(filterName + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                        QLatin1Char(')'));
  // A name typed without a suffix gets the first extension, so with jpeg and png, m31 becomes
  // m31.jpeg.
  if (!extensions.isEmpty()) dialog->setDefaultSuffix(extensions.first());
  dialog->selectFile(suggestedPath);
  auto chosen = run(dialog);
  const QStringList files = co_await chosen;
  co_return files.isEmpty() ? QString() : files.first();
}

void QtFileDialogs::showFolder(QString folder) {
  show_in_folder::open(folder);
}

std::shared_ptr<FileDialogs> QtFileDialogs::current() {
  // Looked up on each call, so dialogs installed later replace the fallback from then on.
  if (auto installed = PlatformServices::current().fileDialogs) return installed;
  static const auto fallback = std::make_shared<QtFileDialogs>();
  return fallback;
}

namespace {
QCoro::Task<> chooseThenAnswer(QString title, QString startFolder,
                               std::function<void(const QString&)> done) {
  // Holding the shared pointer across the wait keeps these dialogs alive even if others are
  // installed meanwhile.
  std::shared_ptr<FileDialogs> dialogs = QtFileDialogs::current();
  auto choosing = dialogs->chooseFolder(std::move(title), std::move(startFolder));
  const QString folder = co_await choosing;
  // Also called after a cancel, with whatever chooseFolder() returned; QtFileDialogs gives an
  // empty string.
  done(folder);
}
}  // namespace

void QtFileDialogs::installFolderPicker() {
  FolderPicker::setDialog([](QWidget* context, const QString& title, const QString& startFolder,
                             std::function<void(const QString&)> done) {
    startDetached(context, "folder dialog", chooseThenAnswer(title, startFolder, std::move(done)));
  });
}
