#pragma once

#include "raw/model/raw_conversion.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <QStringList>

// What a conversion batch converts: the chosen files, the folder, the output format, the flag.
struct RawBatchRequest {
  QStringList inputs;
  QString folder;
  QString format;
  bool enableISP = false;
};

// Runs one RAW conversion batch at a time for the whole run. It outlives the page that started
// the batch, so leaving the page (or the home shell) does not lose the batch: it goes on, and
// whoever listens to `finished` tells the person wherever they are. A second batch cannot start
// while one runs. Cancelling lets the files being converted (at most two: the next file is read
// while the last is written) finish (the library writes under a temporary name and renames it,
// so no output is ever half written) and converts no more.
class RawBatchRunner : public QObject {
  Q_OBJECT
 public:
  struct Progress {
    int position = 0;  // the earliest file not finished, from 1; 0 before the first starts
    int total = 0;     // files in the batch
    QString fileName;  // of that file
    bool cancelling = false;
    bool operator==(const Progress&) const = default;
  };

  explicit RawBatchRunner(QObject* parent = nullptr);
  ~RawBatchRunner() override;

  // The application's runner (created on first use, kept for the whole run).
  static RawBatchRunner* shared();

  bool isRunning() const { return _running; }
  const Progress& progress() const { return _progress; }

  // Starts converting `request` (ImageUtils through convertRawFiles). False, and nothing starts,
  // while a batch runs. `finished` always comes later from the event loop, never from start().
  bool start(RawBatchRequest request);
  // Converts no file after the one being converted; the batch then ends as stopped.
  void cancel();

 Q_SIGNALS:
  void runningChanged(bool running);
  void progressChanged();
  // The batch is over (`isRunning()` is already false): its counts and each file's result.
  void finished(const RawBatchResult& result);

 private:
  QCoro::Task<> run(RawBatchRequest request);
  void setProgress(const Progress& progress);

  bool _running = false;
  Progress _progress;
};
