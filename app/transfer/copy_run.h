#pragma once

#include "transfer/transfer_types.h"
#include "util/transfer_activity.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <coroutine>
#include <functional>

class TransferEngine;

// A failed file: "<album or folder>/<name>" and why.
using CopyFailure = QPair<QString, QString>;

// How a copy of the application ended, as its views show it.
struct CopyEnding {
  // The success text when every file was copied or already there, "Copy canceled by the user."
  // after a cancel, otherwise "N copied, M already on this PC, K failed".
  QString message;
  QList<CopyFailure> failures;
  QString stopReason;  // why the run stopped early (disk full, folder not writable)
  int copied = 0;
  int alreadyThere = 0;
  bool cancelled = false;
  // Copies under a distinct name and unverified copies, one line each (also in `message`).
  QStringList notes;

  bool operator==(const CopyEnding&) const = default;
};

// The ending text of a batch: `successText` when every file was copied or already there and
// none was refused, the cancel text after a cancel, else the counts with `refused` added to the
// failed ones.
QString copyEndingText(const TransferSummary& summary, int refused, const QString& successText);
// The lines naming the copies made under a distinct name and the unverified ones.
QStringList copyEndingNotes(const TransferSummary& summary);

// One copy batch of the application (the albums, the video folders, the picture detail page,
// the export of all data) on a TransferEngine: it turns the engine's events into the ones the
// views show, in their order: a first progress (0 of the listed sizes, the first file), progress
// (the batch's bytes done and total, with the file that reported last), one failure per failed
// file, then exactly one end. It deletes itself after the end.
class CopyRun : public QObject {
  Q_OBJECT
 public:
  struct Callbacks {
    std::function<void(const TransferItem& file, qint64 done, qint64 total)> onProgress;
    std::function<void(const QString& message)> onFailure;  // "<name>: <reason>"
    std::function<void(const CopyEnding& ending)> onEnd;
  };

  // Starts copying `items`. `refused` names (not usable as a file name here) count as failed
  // files and are reported first. `successText` ends a run where nothing failed.
  ~CopyRun() override;

  static QPointer<CopyRun> start(QList<TransferItem> items, QStringList refused,
                                 QString successText, Callbacks callbacks,
                                 QObject* parent = nullptr);

  // Stops the batch; it ends with "Copy canceled by the user.".
  void cancel();

  // `co_await CopyRun::ending(run)` resumes right at the end (or at once when `run` is gone).
  // Not QCoro's signal awaiter: that resumes through a queued call, which never comes once the
  // run has deleted itself.
  struct Ending {
    QPointer<CopyRun> run;
    bool await_ready() const noexcept { return !run || run->_ended; }
    void await_suspend(std::coroutine_handle<> waiting);
    void await_resume() const noexcept {}
  };
  static Ending ending(QPointer<CopyRun> run) { return Ending{std::move(run)}; }

  // The engine's options for the application's copies: the "verify copies" setting.
  static TransferOptions options();
  static bool verifyCopies();
  static void setVerifyCopies(bool on);

 Q_SIGNALS:
  // After the end callback, for a caller that awaits the run; also (cancelled, without the
  // callback) when the run is destroyed before its end, so an awaiting coroutine always resumes.
  void ended(const CopyEnding& ending);

 private:
  CopyRun(QStringList refused, QString successText, Callbacks callbacks, QObject* parent);
  void onFinished(const TransferSummary& summary);

  // Thumbnails give way for as long as the run exists (it deletes itself after its end).
  TransferActivity::Scope _busy;
  TransferEngine* _engine;
  QStringList _refused;
  QString _successText;
  Callbacks _callbacks;
  QList<CopyFailure> _failures;
  int _current = -1;  // the file that reported progress last
  bool _ended = false;
};
