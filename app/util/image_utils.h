#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <stdexcept>

// The loader and caller of the native RAW conversion library (image_utils_w_x64.dll on Windows,
// libtelvane_image_utils.so elsewhere) and its C functions
//   int demosaic_start(const char* in, const char* out, int flag)   // 0 = success
//   const char* demosaic_last_error(void)   // why this thread's latest call failed (optional)
// The library is loaded once per run and never unloaded.
class ImageUtils {
 public:
  using DemosaicFunction = int (*)(const char* in, const char* out, int flag);
  using LastErrorFunction = const char* (*)();

  // One file's conversion: whether it succeeded, and why not in words that complete
  // "IMG_0001.raw could not be converted: " (the library's own reason, or one read from its
  // result code when the library gives none).
  struct Outcome {
    bool ok = false;
    QString reason;
  };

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
  // The same, with the reason of a failure (also logged: "Conversion failure reason: ...").
  static QCoro::Task<Outcome> convert(QString inputPath, QString outputPath, bool enableISP);
  // The reason a result code stands for, when the library says nothing more.
  static QString reasonForResult(int result);

  // Tests: calls go to `function` instead of the library (nullptr restores the library).
  static void setDemosaicFunctionForTesting(DemosaicFunction function,
                                            LastErrorFunction lastError = nullptr);
  // Tests: forget the loaded library (it stays mapped) so loadDll runs again.
  static void resetForTesting();
};

class ImageUtilsUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
