#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <stdexcept>

// The loader and caller of the native RAW conversion library (image_utils_w_x64.dll on Windows,
// libtelvane_image_utils.so elsewhere) and its one C function
//   int demosaic_start(const char* in, const char* out, int flag)   // 0 = success
// The library is loaded once per run and never unloaded.
class ImageUtils {
 public:
  using DemosaicFunction = int (*)(const char* in, const char* out, int flag);

  // The library's file name on this platform.
  static QString libraryName();

  // Opens the library (once; later calls do nothing while it is loaded) and looks up
  // demosaic_start. Tried in order: $TELVANE_IMAGE_UTILS (a path), the folder of the running
  // program, the folder of the application's own libraries, then the system's search order by
  // name. On failure prints "Failed to open dynamic library: " and the error, and the
  // application runs on without it.
  static void loadDll();
  // Opens exactly `path` (tests and the command line's own choice); the same rules otherwise.
  static void loadDll(const QString& path);

  // Whether demosaic_start can be called, and why not when it cannot.
  static bool isAvailable();
  static QString unavailableReason();

  // Converts one file on a worker thread and completes on the caller's thread: true when the
  // library returned 0 ("Conversion result: Success"), false for any other result
  // ("Conversion result: Failure"). Throws ImageUtilsUnavailable when the library or its
  // function is missing (nothing is written then).
  static QCoro::Task<bool> convertRawImage(QString inputPath, QString outputPath, bool enableISP);

  // Tests: calls go to `function` instead of the library (nullptr restores the library).
  static void setDemosaicFunctionForTesting(DemosaicFunction function);
  // Tests: forget the loaded library (it stays mapped) so loadDll runs again.
  static void resetForTesting();
};

class ImageUtilsUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
