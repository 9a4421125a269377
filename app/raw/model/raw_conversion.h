#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>

#include <functional>

// The RAW conversion batch shared by the toolbox page and the command line.

// The output formats in the order they are offered; each is also the output file's extension.
QStringList rawOutputFormats();

// `folder` + "/" + the input's file name without its last extension + "." + `format`
// (a.raw -> F/a.png; image.final.raw -> F/image.final.png).
QString rawOutputPath(const QString& folder, const QString& inputPath, const QString& format);

// "Conversion completed, 2 successful and 1 failed".
QString rawConversionSummary(int successes, int failures);

// One file that did not convert, and why (ImageUtils::Outcome::reason).
struct RawFileFailure {
  QString input;
  QString output;
  QString reason;
};

// The failure in one sentence naming the file as given: "IMG_0003.raw could not be converted:
// the file is cut short."
QString rawFailureSentence(const QString& file, const QString& reason);

struct RawBatchResult {
  int successes = 0;
  int failures = 0;
  int skipped = 0;               // chosen paths that no longer exist
  bool stopped = false;          // the stop request ended the batch early
  QString unavailable;           // not empty: the library cannot be used; nothing was converted
  QList<RawFileFailure> failed;  // every failed file in order, with its reason
};

struct RawBatchCallbacks {
  // After each file: input, output, whether it converted.
  std::function<void(const QString& input, const QString& output, bool ok)> fileDone;
  // After a file that failed, before fileDone: why.
  std::function<void(const RawFileFailure& failure)> fileFailed;
  // Asked before each file; true ends the batch.
  std::function<bool()> stopRequested;
};

// Converts `inputs` one after another into `folder` as `format` (ImageUtils::convertRawImage),
// with white balance and gamma when `enableISP`. A missing input is skipped. When the RAW
// library is not available the batch converts nothing and says why in `unavailable`.
QCoro::Task<RawBatchResult> convertRawFiles(QStringList inputs, QString folder, QString format,
                                            bool enableISP, RawBatchCallbacks callbacks = {});
