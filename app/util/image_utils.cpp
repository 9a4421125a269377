#include "util/image_utils.h"

#include "util/log.h"

#include <qcoro/qcorofuture.h>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#endif

namespace {

struct LoaderState {
  QMutex lock;
  QLibrary* library = nullptr;  // never unloaded
  ImageUtils::DemosaicFunction demosaic = nullptr;
  ImageUtils::DemosaicFunction testFunction = nullptr;
  QString reason = QStringLiteral("The RAW conversion library has not been loaded.");
};

LoaderState& state() {
  static LoaderState s;
  return s;
}

// The folder that holds this library (libapp_core), where the build and the installation put
// the RAW library beside it.
QString ownLibraryFolder() {
#ifdef Q_OS_UNIX
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ImageUtils::libraryName), &info) && info.dli_fname)
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
#endif
  return {};
}

// Tries one candidate; true when the function was found.
bool tryLoad(LoaderState& s, const QString& file, QString& error) {
  auto* library = new QLibrary(file);
  if (!library->load()) {
    error = library->errorString();
    delete library;
    return false;
  }
  auto fn = reinterpret_cast<ImageUtils::DemosaicFunction>(library->resolve("demosaic_start"));
  if (!fn) {
    error = QStringLiteral("demosaic_start is not in ") + file;
    library->unload();
    delete library;
    return false;
  }
  s.library = library;
  s.demosaic = fn;
  return true;
}

void loadFrom(const QStringList& candidates) {
  LoaderState& s = state();
  QMutexLocker locker(&s.lock);
  if (s.demosaic) return;
  QString error;
  for (const QString& candidate : candidates) {
    if (tryLoad(s, candidate, error)) {
      qCInfo(lcApp).noquote() << "RAW conversion library:" << s.library->fileName();
      s.reason.clear();
      return;
    }
  }
  s.reason = QStringLiteral("The RAW conversion library could not be loaded (%1).").arg(error);
  qCWarning(lcApp).noquote() << QStringLiteral("Failed to open dynamic library: ") + error;
}

[[noreturn]] void throwUnavailable(const QString& reason) {
  qCWarning(lcApp).noquote() << QStringLiteral("Conversion error: ") + reason;
  throw ImageUtilsUnavailable(reason.toStdString());
}

}  // namespace

QString ImageUtils::libraryName() {
#ifdef Q_OS_WIN
  return QStringLiteral("image_utils_w_x64.dll");
#else
  return QStringLiteral("libtelvane_image_utils.so");
#endif
}

void ImageUtils::loadDll() {
  QStringList candidates;
  const QString fromEnvironment = qEnvironmentVariable("TELVANE_IMAGE_UTILS");
  if (!fromEnvironment.isEmpty()) {
    candidates << fromEnvironment;
  } else {
    QStringList folders;
    if (QCoreApplication::instance()) folders << QCoreApplication::applicationDirPath();
    folders << ownLibraryFolder();
    for (const QString& folder : folders) {
      const QString path = QDir(folder).filePath(libraryName());
      if (!folder.isEmpty() && QFileInfo::exists(path) && !candidates.contains(path))
        candidates << path;
    }
    candidates << libraryName();  // the system's search order
  }
  loadFrom(candidates);
}

void ImageUtils::loadDll(const QString& path) {
  loadFrom({path});
}

bool ImageUtils::isAvailable() {
  LoaderState& s = state();
  QMutexLocker locker(&s.lock);
  return s.testFunction || s.demosaic;
}

QString ImageUtils::unavailableReason() {
  LoaderState& s = state();
  QMutexLocker locker(&s.lock);
  return s.testFunction || s.demosaic ? QString() : s.reason;
}

QCoro::Task<bool> ImageUtils::convertRawImage(QString inputPath, QString outputPath,
                                              bool enableISP) {
  DemosaicFunction fn = nullptr;
  QString reason;
  {
    LoaderState& s = state();
    QMutexLocker locker(&s.lock);
    fn = s.testFunction ? s.testFunction : s.demosaic;
    reason = s.reason;
  }
  if (!fn) throwUnavailable(reason);
  // The native call may take seconds: it runs on a worker thread, one file at a time, with
  // UTF-8 copies of both paths that live until it returns.
  const QByteArray in = inputPath.toUtf8();
  const QByteArray out = outputPath.toUtf8();
  const int flag = enableISP ? 1 : 0;
  auto future =
      QtConcurrent::run([fn, in, out, flag] { return fn(in.constData(), out.constData(), flag); });
  const int result = co_await future;
  if (result == 0) {
    qCInfo(lcApp) << "Conversion result: Success";
    co_return true;
  }
  qCInfo(lcApp) << "Conversion result: Failure";
  co_return false;
}

void ImageUtils::setDemosaicFunctionForTesting(DemosaicFunction function) {
  LoaderState& s = state();
  QMutexLocker locker(&s.lock);
  s.testFunction = function;
}

void ImageUtils::resetForTesting() {
  LoaderState& s = state();
  QMutexLocker locker(&s.lock);
  s.library = nullptr;
  s.demosaic = nullptr;
  s.testFunction = nullptr;
  s.reason = QStringLiteral("The RAW conversion library has not been loaded.");
}
