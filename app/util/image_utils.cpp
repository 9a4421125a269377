#include "util/image_utils.h"

#include "util/log.h"

#include <qcoro/qcorofuture.h>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#endif

namespace {

struct LoaderState {
  QMutex lock;
  QLibrary* library = nullptr;  // never unloaded
  ImageUtils::DemosaicFunction demosaic = nullptr;
  ImageUtils::LastErrorFunction lastError = nullptr;  // absent from older libraries
  ImageUtils::DemosaicFunction testFunction = nullptr;
  ImageUtils::LastErrorFunction testLastError = nullptr;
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
  s.lastError =
      reinterpret_cast<ImageUtils::LastErrorFunction>(library->resolve("demosaic_last_error"));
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

QString ImageUtils::reasonForResult(int result) {
  switch (result) {
    case 1:
      return QStringLiteral("the output name names no format the library writes");
    case 2:
      return QStringLiteral("the file cannot be read or is not a RAW picture");
    case 3:
      return QStringLiteral("its RAW layout is not supported");
    case 4:
      return QStringLiteral("the output file cannot be written");
    case 5:
      return QStringLiteral("the library failed unexpectedly");
    default:
      return QStringLiteral("the library answered %1").arg(result);
  }
}

QCoro::Task<bool> ImageUtils::convertRawImage(QString inputPath, QString outputPath,
                                              bool enableISP) {
  const Outcome outcome = co_await convert(std::move(inputPath), std::move(outputPath), enableISP);
  co_return outcome.ok;
}

QCoro::Task<ImageUtils::Outcome> ImageUtils::convert(QString inputPath, QString outputPath,
                                                     bool enableISP) {
  DemosaicFunction fn = nullptr;
  LastErrorFunction lastError = nullptr;
  QString reason;
  {
    LoaderState& s = state();
    QMutexLocker locker(&s.lock);
    fn = s.testFunction ? s.testFunction : s.demosaic;
    lastError = s.testFunction ? s.testLastError : s.lastError;
    reason = s.reason;
  }
  if (!fn) throwUnavailable(reason);
  // The native call may take seconds: it runs on a worker thread with
  // UTF-8 copies of both paths that live until it returns. The reason is per thread in the
  // library, so it is read on the same thread right after the call.
  const QByteArray in = inputPath.toUtf8();
  const QByteArray out = outputPath.toUtf8();
  const int flag = enableISP ? 1 : 0;
  // The conversions' own pool: the batch converts two files at once, and blocking both threads
  // of the global pool would stall everything else that uses it (Qt's raster painting of large
  // images among them) until a conversion ended.
  static QThreadPool* const pool = [] {
    auto* p = new QThreadPool;  // kept for the whole run, like the library
    p->setMaxThreadCount(2);
    return p;
  }();
  auto future = QtConcurrent::run(pool, [fn, lastError, in, out, flag] {
    const int result = fn(in.constData(), out.constData(), flag);
    const char* why = result != 0 && lastError ? lastError() : nullptr;
    return std::make_pair(result, why ? QString::fromUtf8(why) : QString());
  });
  const auto [result, why] = co_await future;
  if (result == 0) {
    qCInfo(lcApp) << "Conversion result: Success";
    co_return Outcome{true, {}};
  }
  qCInfo(lcApp) << "Conversion result: Failure";
  Outcome failed{false, why.isEmpty() ? reasonForResult(result) : why};
  qCInfo(lcApp).noquote() << QStringLiteral("Conversion failure reason: ") + failed.reason;
  co_return failed;
}

void ImageUtils::setDemosaicFunctionForTesting(DemosaicFunction function,
                                               LastErrorFunction lastError) {
  LoaderState& s = state();
  QMutexLocker locker(&s.lock);
  s.testFunction = function;
  s.testLastError = lastError;
}

void ImageUtils::resetForTesting() {
  LoaderState& s = state();
  QMutexLocker locker(&s.lock);
  s.library = nullptr;
  s.demosaic = nullptr;
  s.lastError = nullptr;
  s.testFunction = nullptr;
  s.testLastError = nullptr;
  s.reason = QStringLiteral("The RAW conversion library has not been loaded.");
}
