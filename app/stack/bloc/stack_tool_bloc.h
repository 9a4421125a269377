#pragma once

#include "stack/bloc/stack_tool_state.h"
#include "util/bloc.h"

#include <qcoro/qcorotask.h>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

class CopyRun;
class ScopeLinkClient;

// The engine's entry (stack::stackFrames), replaceable in tests.
using StackFunction =
    std::function<stack::StackResult(const std::vector<std::filesystem::path>&,
                                     const stack::StackOptions&, const stack::ProgressFn&)>;

struct StackToolOptions {
  QString copyFolder;     // empty: StackToolBloc::defaultCopyFolder()
  StackFunction stacker;  // empty: the engine (stack::stackFrames)
  unsigned threads = 0;   // the engine's threads; 0: every core
};

// The "Stack Pictures" tool's state machine. An album is listed on the telescope, its RAW
// pictures are copied to this PC by the transfer engine (files already copied are not fetched
// again) into the export layout below `copyFolder` (<copyFolder>/TELVANE/Pictures/<album>), and
// the copies are stacked; files of this PC are stacked as they are. The engine runs on a worker
// thread: its progress reaches the state on this thread, at most one update waiting at a time,
// and cancelling sets the engine's token. The machine outlives the tool's page (the toolbox
// owns it), so leaving the page loses no stack; destroying it cancels a stack still running,
// whose worker then ends on its own.
class StackToolBloc final : public Bloc<StackToolState, StackToolEvent> {
  Q_OBJECT
 public:
  using StackFunction = ::StackFunction;
  using Options = StackToolOptions;

  // `files` (may be null: no telescope, no albums) must outlive the machine.
  explicit StackToolBloc(ScopeLinkClient* files, Options options = {}, QObject* parent = nullptr);
  ~StackToolBloc() override;

  // The user's pictures folder (where the exports of the telescope's albums go by default).
  static QString defaultCopyFolder();
  // The extensions (lower case, no dot) of the files the engine stacks.
  static QStringList inputExtensions();
  // Whether a file of an album listing is a frame to stack (a RAW picture).
  static bool isAlbumFrame(const QString& name);
  // Where an album's RAW pictures are copied.
  QString albumFolder(const QString& album) const;

  struct Relay;

 protected:
  void onEvent(const StackToolEvent& event) override;

 private:
  QCoro::Task<> _loadAlbums();
  QCoro::Task<> _stackAlbum(AlbumItem album);
  void _stackFiles(QStringList paths, QString album, QString folder);
  QCoro::Task<> _save(QString path, StackFileFormat format);
  void _cancel();
  void _fail(const QString& error);
  void _takeProgress();
  void _takeResult(std::shared_ptr<const stack::StackResult> result);

  ScopeLinkClient* _files;
  Options _options;
  QPointer<CopyRun> _copy;
  std::shared_ptr<Relay> _relay;  // the running stack's link to its worker
  quint64 _runs = 0;              // numbers the runs; a late ending of an older one is dropped
};
