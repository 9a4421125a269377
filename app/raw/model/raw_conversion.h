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

// The extensions (lower case, without the dot) of the files a batch accepts, in the file dialog
// and when dropped: the telescope's ".raw" and ".dng" everywhere; with the LibRaw build of the
// library (every platform but Windows) also the camera RAW formats LibRaw opens.
QStringList rawInputExtensions();
// Whether `path`'s last extension (any case) is one of rawInputExtensions().
bool isRawInputFile(const QString& path);

// "Conversion completed, 2 successful and 1 failed".
QString rawConversionSummary(int successes, int failures);
// "Conversion cancelled, 1 successful and 0 failed, 2 not converted".
QString rawCancelledSummary(int successes, int failures, int notConverted);

// One file the library was asked to convert.
struct RawFileResult {
  QString input;
  QString output;
  bool ok = false;
  // For a failed file, why: the end of a sentence that starts with the file's name
  // (rawFailureSentence). Filled from what the library reports.
  QString failureReason;
  bool operator==(const RawFileResult&) const = default;
};

// "bad.raw could not be converted: <reason>." (the input's file name, not its folder).
QString rawFailureSentence(const RawFileResult& file);

// The failure in one sentence naming the file as given: "IMG_0003.raw could not be converted:
// the file is cut short."
QString rawFailureSentence(const QString& file, const QString& reason);

struct RawBatchResult {
  int successes = 0;
  int failures = 0;
  int skipped = 0;             // chosen paths that no longer exist
  bool stopped = false;        // the stop request ended the batch early
  int notConverted = 0;        // when stopped: the inputs not reached
  QString unavailable;         // not empty: the library cannot be used; nothing was converted
  QList<RawFileResult> files;  // every file the library was asked to convert, in order
  // The files of `files` that failed, in order.
  QList<RawFileResult> failedFiles() const;
};

// What the person is told at the end of a batch: the summary, the cancelled summary, or why
// nothing could be converted.
QString rawBatchMessage(const RawBatchResult& result);

struct RawBatchCallbacks {
  // When the batch comes to a file the library converts (the earliest one not finished; the
  // next one may already be converting): its position in the inputs (from 0).
  std::function<void(int index, const QString& input)> fileStarting;
  // After each file: input, output, whether it converted.
  std::function<void(const QString& input, const QString& output, bool ok)> fileDone;
  // After a file that failed, before fileDone: the file with its failure reason.
  std::function<void(const RawFileResult& file)> fileFailed;
  // Asked before each file is handed to the library; true ends the batch (the files being
  // converted always finish; the library writes each under a temporary name and renames it when
  // complete, so none is left half written).
  std::function<bool()> stopRequested;
};

// Converts `inputs` into `folder` as `format` (ImageUtils::convert), with white balance and gamma
// when `enableISP`: two files at a time, so that the next file is read and demosaiced while the
// last one is written; results and callbacks come in the order of the inputs. A missing input is
// skipped. When the RAW library is not available the batch converts nothing and says why in
// `unavailable`.
QCoro::Task<RawBatchResult> convertRawFiles(QStringList inputs, QString folder, QString format,
                                            bool enableISP, RawBatchCallbacks callbacks = {});
