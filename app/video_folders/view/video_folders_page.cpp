/*
 * Turns mouse, key and menu input on a folder grid and a video list into bloc events, and draws
 * the bloc's states. Selection and navigation run in a loop: a slot adds an event, the bloc emits
 * a state, and onState compares it with _last to decide what to redraw. Row numbers from the item
 * views index the lists in _last, so both must keep the same order. The video home bloc supplies
 * Back and refresh taps and is told when a folder opens or closes.
 */
#include "video_folders/view/video_folders_page.h"

#include "event/all_data_deleted.h"
#include "home/bloc/home_bloc.h"
#include "util/keyboard_state_manager.h"
#include "util/log.h"
#include "util/media_texts.h"
#include "util/selection_rule.h"
#include "video_folders/bloc/video_folders_bloc.h"
#include "video_home/bloc/video_home_bloc.h"
#include "widget/context_menu_helper.h"
#include "widget/loading_veil.h"
#include "widget/media_actions.h"
#include "widget/media_item_view.h"
#include "widget/snack_bar.h"
#include "widget/theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Ctrl wins when both keys are held: (true, true) gives ctrlDown.
VideoFoldersBoardKeyStatus keyStatusOf(bool ctrl, bool shift) {
  if (ctrl) return VideoFoldersBoardKeyStatus::ctrlDown;
  if (shift) return VideoFoldersBoardKeyStatus::shiftDown;
  return VideoFoldersBoardKeyStatus::none;
}

// Qt on macOS reports Command as ControlModifier and the Control key as MetaModifier, so the
// branch makes this mean the physical Control key there too.
bool ctrlIn(Qt::KeyboardModifiers m) {
#ifdef Q_OS_MACOS
  return m.testFlag(Qt::MetaModifier);
#else
  return m.testFlag(Qt::ControlModifier);
#endif
}

// Builds one flag per entry of all, in the same order: all {a, b, c} with checked {c, x} gives
// {false, false, true}, and x, which has no row, is dropped. The set saves a search through
// checked for each row, so T needs both operator== and qHash.
template <class T>
std::vector<bool> flagsOf(const QList<T>& all, const QList<T>& checked) {
  std::vector<bool> flags(size_t(all.size()), false);
  if (checked.isEmpty()) return flags;
  QSet<T> set;
  set.reserve(checked.size());
  for (const T& c : checked) set.insert(c);
  for (qsizetype i = 0; i < all.size(); ++i) flags[size_t(i)] = set.contains(all.at(i));
  return flags;
}

// A pane that reports a tap on itself (outside the views inside it).
class TapPane : public QWidget {
 public:
  std::function<void()> onTap;
  using QWidget::QWidget;

 protected:
  // QWidget's own handler ignores a press, which would pass it to the parent. Accepting it here
  // makes the matching release arrive here too.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  // A tap counts on release of the left button inside the pane, so dragging out before letting go
  // cancels it.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
      onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 70));
  }
};

class AccentDivider : public QWidget {
 public:
  explicit AccentDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), theme::kAccent);
  }
};
}  // namespace

// The bloc is a child of the page and exists before the view, which gets a plain pointer to it.
// The view's constructor ends by reading the current state, so changes made by this first request
// before then are still drawn.
VideoFoldersPage::VideoFoldersPage(FileRepository& files, VideoRepository& videos,
                                   VideoHomeBloc* videoHomeBloc, HomeBloc* homeBloc,
                                   QWidget* parent)
    : QWidget(parent), _bloc(new VideoFoldersBloc(files, videos, this)) {
  setObjectName(QStringLiteral("VideoFoldersPage"));
  _bloc->add(VideoFoldersSubscriptionRequested{});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _view = new VideoFoldersView(_bloc, videoHomeBloc, homeBloc, this);
  layout->addWidget(_view);
  setFocusProxy(_view);
}

// Builds both panes, then connects the input and the blocs, and calls onState last, because
// onState uses the panes, veils and title without null checks. A bloc may be null or die before
// the view: the QPointers are tested before use.
VideoFoldersView::VideoFoldersView(VideoFoldersBloc* bloc, VideoHomeBloc* videoHomeBloc,
                                   HomeBloc* homeBloc, QWidget* parent)
    : QWidget(parent), _bloc(bloc), _videoHomeBloc(videoHomeBloc), _homeBloc(homeBloc) {
  setObjectName(QStringLiteral("VideoFoldersView"));
  setAccessibleName(QStringLiteral("Video folders"));
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _panes = new QStackedWidget(this);
  layout->addWidget(_panes);

  // Added first, so it is index 0 of the stack; onState reaches it as widget(0).
  auto* folderPane = new TapPane(_panes);
  folderPane->setObjectName(QStringLiteral("FolderPane"));
  folderPane->onTap = [this] {
    if (_bloc) _bloc->add(VideoFoldersClearAll{});
  };
  auto* folderLayout = new QVBoxLayout(folderPane);
  // The 10 pixel border belongs to the pane, so a click there goes to onTap; the grid reports its
  // own background through backgroundTapped, which sends the same event.
  folderLayout->setContentsMargins(10, 10, 10, 10);
  _grid =
      new MediaItemView(MediaItemView::Mode::grid, QStringLiteral("folder_selected"), folderPane);
  _grid->setObjectName(QStringLiteral("FolderGrid"));
  _grid->setAccessibleName(QStringLiteral("Video folders"));
  folderLayout->addWidget(_grid);
  // Created after the grid, so it stacks above it, and left out of the layout.
  _gridCover = new LoadingVeil(folderPane);
  _panes->addWidget(folderPane);

  auto* videoPane = new TapPane(_panes);
  videoPane->onTap = [this] {
    if (_bloc) _bloc->add(VideoFoldersClearAll{});
  };
  _videoPane = videoPane;
  _videoPane->setObjectName(QStringLiteral("VideoPane"));
  auto* column = new QVBoxLayout(_videoPane);
  column->setContentsMargins(10, 0, 10, 0);
  column->setSpacing(0);
  _folderTitle = new QLabel(_videoPane);
  _folderTitle->setObjectName(QStringLiteral("FolderTitle"));
  _folderTitle->setTextFormat(Qt::PlainText);
  _folderTitle->setFixedHeight(40);
  // Clicks on the title fall through to the pane and count as taps on it.
  _folderTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
  QFont tf = _folderTitle->font();
  tf.setPixelSize(20);
  tf.setBold(true);
  _folderTitle->setFont(tf);
  QPalette pal = _folderTitle->palette();
  pal.setColor(QPalette::WindowText, theme::kAccent);
  _folderTitle->setPalette(pal);
  column->addWidget(_folderTitle);
  column->addWidget(new AccentDivider(_videoPane));
  _list = new MediaItemView(MediaItemView::Mode::list, QStringLiteral("icon_video"), _videoPane);
  _list->setObjectName(QStringLiteral("VideoList"));
  _list->setAccessibleName(QStringLiteral("Videos"));
  column->addWidget(_list, 1);
  _listCover = new LoadingVeil(_videoPane);
  _panes->addWidget(_videoPane);

  _copy = new CopyProgressPresenter(this, [this] {
    if (_bloc) _bloc->add(VideoFoldersCancelCopy{});
  });

  // Key events can miss this view while focus is elsewhere, so the modifiers that come with a
  // mouse press correct a stale key status.
  auto sync = [this](Qt::KeyboardModifiers m) { syncModifiers(m); };
  connect(_grid, &MediaItemView::pressedWith, this, sync);
  connect(_list, &MediaItemView::pressedWith, this, sync);
  connect(_grid, &MediaItemView::tapped, this, [this](int row) {
    if (_bloc && row < _last.videoFolders.size())
      _bloc->add(VideoFoldersCheckedChanged{_last.videoFolders[row]});
  });
  connect(_grid, &MediaItemView::doubleTapped, this, [this](int row) {
    if (!_bloc || row >= _last.videoFolders.size()) return;
    // Copied, because handling the first event may replace _last, and both events must name the
    // same folder.
    const VideoFolderItem folder = _last.videoFolders[row];
    _bloc->add(VideoFoldersCheckedChanged{folder});
    _bloc->add(VideoFoldersOpenStatusChanged{{true, folder}});
  });
  connect(_grid, &MediaItemView::rightPressed, this, [this](int row, QPoint at) {
    if (!_bloc || row >= _last.videoFolders.size()) return;
    const VideoFolderItem folder = _last.videoFolders[row];
    // A right click inside the selection leaves it alone: with A, B and C checked, a click on B
    // keeps all three for Delete, while a click on an unchecked D sends a check event for D first.
    if (!_bloc->state().checkedVideoFolders.contains(folder))
      _bloc->add(VideoFoldersCheckedChanged{folder});
    const VideoFoldersOpenMenuStatus status{true, at, VideoFoldersMenuTarget(folder)};
    // Compared before the event is added, since afterwards the state may already hold this status
    // and the test would no longer tell a repeat from a new click.
    const bool same = _bloc->state().openMenuStatus == status;
    _bloc->add(VideoFoldersMenuStatusChanged{status});
    if (same) showMenu(status);  // the same click again: no new state, but a menu all the same
  });
  connect(_grid, &MediaItemView::backgroundTapped, this, [this] {
    if (_bloc) _bloc->add(VideoFoldersClearAll{});
  });
  // Reads _last at call time, so the slots see the current list; the explicit return type makes it
  // a reference instead of a copy.
  const auto videos = [this]() -> const QList<VideoItem>& {
    return _last.loadVideosInFolderStatus.videos;
  };
  connect(_list, &MediaItemView::tapped, this, [this, videos](int row) {
    if (_bloc && row < videos().size()) _bloc->add(VideoFoldersVideosCheckedChanged{videos()[row]});
  });
  connect(_list, &MediaItemView::doubleTapped, this, [this, videos](int row) {
    if (_bloc && row < videos().size()) _bloc->add(VideoFoldersVideosCheckedChanged{videos()[row]});
  });
  connect(_list, &MediaItemView::rightPressed, this, [this, videos](int row, QPoint at) {
    if (!_bloc || row >= videos().size()) return;
    const VideoItem video = videos()[row];
    if (!_bloc->state().loadVideosInFolderStatus.checkedVideos.contains(video))
      _bloc->add(VideoFoldersVideosCheckedChanged{video});
    const VideoFoldersOpenMenuStatus status{true, at, VideoFoldersMenuTarget(video)};
    const bool same = _bloc->state().openMenuStatus == status;
    _bloc->add(VideoFoldersMenuStatusChanged{status});
    if (same) showMenu(status);
  });
  connect(_list, &MediaItemView::backgroundTapped, this, [this] {
    if (_bloc) _bloc->add(VideoFoldersClearAll{});
  });

  if (_bloc) connect(_bloc, &BlocBase::stateChanged, this, &VideoFoldersView::onState);
  if (_videoHomeBloc)
    connect(_videoHomeBloc, &BlocBase::stateChanged, this, &VideoFoldersView::onVideoHomeState);
  if (_homeBloc) connect(_homeBloc, &BlocBase::stateChanged, this, &VideoFoldersView::onHomeTab);
  // Closes an open folder before requesting the folder list again, so the view does not stay on a
  // folder whose data may be gone.
  _allDataDeleted =
      EventBus::instance().subscribe<AllDataDeleted>(this, [this](const AllDataDeleted&) {
        if (!_bloc) return;
        _bloc->add(VideoFoldersOpenStatusChanged{{false, std::nullopt}});
        _bloc->add(VideoFoldersSubscriptionRequested{});
      });
  onState();
}

// The subscribed callback captures this, so it is cancelled before the view's members go.
VideoFoldersView::~VideoFoldersView() {
  _allDataDeleted.cancel();
}

bool VideoFoldersView::isVideoPaneShown() const {
  return _panes->currentWidget() == _videoPane;
}

// _last is replaced before any other work: slots index into it by row, and an event added below
// may bring the next state at once, in which case the nested call must compare with this one. s
// and prev are copies, so they stay valid through such a call.
void VideoFoldersView::onState() {
  if (!_bloc) return;
  const VideoFoldersState prev = _last;
  const VideoFoldersState s = _bloc->state();
  _last = s;

  if (s.videoFolders != prev.videoFolders) {
    QList<MediaRow> rows;
    rows.reserve(s.videoFolders.size());
    for (const VideoFolderItem& f : s.videoFolders) rows.append(MediaRow{f.name, {}, {}, {}});
    _grid->items()->setRows(std::move(rows));
  }
  // Flags belong to row numbers, so they follow setRows and are sent again even when only the rows
  // change: with b checked, {a, b} needs {false, true} but {x, a, b} needs {false, false, true}.
  if (s.videoFolders != prev.videoFolders || s.checkedVideoFolders != prev.checkedVideoFolders)
    _grid->items()->setChecked(flagsOf(s.videoFolders, s.checkedVideoFolders));
  const auto& unit = s.loadVideosInFolderStatus;
  const auto& prevUnit = prev.loadVideosInFolderStatus;
  if (unit.videos != prevUnit.videos) {
    QList<MediaRow> rows;
    rows.reserve(unit.videos.size());
    for (const VideoItem& v : unit.videos)
      rows.append(MediaRow{v.url, media_texts::videoTypeText(v.url), media_texts::sizeText(v.size),
                           v.mtime});
    _list->items()->setRows(std::move(rows));
  }
  if (unit.videos != prevUnit.videos || unit.checkedVideos != prevUnit.checkedVideos)
    _list->items()->setChecked(flagsOf(unit.videos, unit.checkedVideos));
  const bool opened = s.videoFolderOpenStatus.isOpened;
  _panes->setCurrentWidget(opened ? _videoPane : _panes->widget(0));
  _folderTitle->setText(s.videoFolderOpenStatus.folder ? s.videoFolderOpenStatus.folder->name
                                                       : QString());
  _folderTitle->setAccessibleName(_folderTitle->text());
  // A delete covers both panes, while loading folders or videos covers just the pane concerned.
  const bool deleting = s.deleteStatus == VideoFoldersDeleteStatus::loading;
  const bool gridBusy = s.status == VideoFoldersStatus::loading || deleting;
  const bool listBusy = unit.status == VideoFoldersStatus::loading || deleting;
  if (gridBusy != _gridCover->isActive()) gridBusy ? _gridCover->start() : _gridCover->stop();
  if (listBusy != _listCover->isActive()) listBusy ? _listCover->start() : _listCover->stop();

  if (opened != prev.videoFolderOpenStatus.isOpened && _videoHomeBloc)
    _videoHomeBloc->add(VideoHomeBackVisibilityChanged{opened});
  if (s.openMenuStatus != prev.openMenuStatus && s.openMenuStatus.isOpened)
    showMenu(s.openMenuStatus);
  if (s.copyStatus != prev.copyStatus && s.copyStatus.status != VideoFoldersCopyStatus::initial)
    onCopyStatus(s.copyStatus);
  // Reports the step into failure, not the state itself: failure, loading, failure gives two
  // messages, while failure followed by failure gives one. Hiding the current bar first lets the
  // new text replace it.
  if (s.status != prev.status && s.status == VideoFoldersStatus::failure) {
    SnackBar::hideCurrent(this);
    SnackBar::show(this, s.failureReason.value_or(
                             QStringLiteral("Load video folders failure, try it again later!")));
  }
  if (unit != prevUnit && unit.status == VideoFoldersStatus::failure &&
      prevUnit.status != VideoFoldersStatus::failure) {
    SnackBar::hideCurrent(this);
    SnackBar::show(this,
                   unit.error.value_or(QStringLiteral("Load videos failure, try it again later!")));
  }
}

// A tap status may persist over several states, so it acts only when it changes to tap: tap, tap,
// something else, tap sends two events. Both last values are stored before any event is added, so
// a nested call does not act on the same tap twice.
void VideoFoldersView::onVideoHomeState() {
  if (!_videoHomeBloc || !_bloc) return;
  const VideoHomeState& h = _videoHomeBloc->state();
  const bool back = h.backTapStatus == VideoHomeBackTapStatus::tap;
  const bool refresh = h.refreshTapStatus == VideoHomeRefreshTapStatus::tap;
  const bool backPulse = back && !_lastBackTap;
  const bool refreshPulse = refresh && !_lastRefreshTap;
  _lastBackTap = back;
  _lastRefreshTap = refresh;
  if (backPulse) _bloc->add(VideoFoldersOpenStatusChanged{{false, std::nullopt}});
  if (refreshPulse) {
    // With a folder open, refresh sends its open status again, unchanged; the folder list is
    // requested only when the grid is showing.
    const auto open = _bloc->state().videoFolderOpenStatus;
    if (!open.isOpened)
      _bloc->add(VideoFoldersSubscriptionRequested{});
    else
      _bloc->add(VideoFoldersOpenStatusChanged{open});
  }
  // The tapped button may have taken focus, which Ctrl+A needs here; a hidden view leaves focus
  // alone.
  if ((backPulse || refreshPulse) && isVisible()) setFocus();
}

// Runs on home state changes while the videos tab is selected, and on show. Keys pressed or
// released while focus was elsewhere may have sent no event here, so the status is taken afresh
// from KeyboardStateManager.
void VideoFoldersView::onHomeTab() {
  if (!_homeBloc || _homeBloc->state().tab != HomeTab::video || !_bloc) return;
  setFocus();
  const KeyboardStateManager& keys = KeyboardStateManager::instance();
  _bloc->add(VideoFoldersKeyStatusChanged{keyStatusOf(keys.isCtrlDown, keys.isShiftDown)});
}

bool VideoFoldersView::event(QEvent* event) {
  if (event->type() == QEvent::Show) onHomeTab();
  return QWidget::event(event);
}

void VideoFoldersView::syncModifiers(Qt::KeyboardModifiers modifiers) {
  if (!_bloc) return;
  const auto status = keyStatusOf(ctrlIn(modifiers), modifiers.testFlag(Qt::ShiftModifier));
  if (status != _bloc->state().keyStatus) _bloc->add(VideoFoldersKeyStatusChanged{status});
}

// Press and release both report the modifiers, and the status goes in ahead of CheckAll.
// Everything except a Ctrl+A press is ignored, so that parent widgets can handle it.
void VideoFoldersView::handleKey(QKeyEvent* event, bool press) {
  _isCtrlDown = ctrlIn(event->modifiers());
  _isShiftDown = event->modifiers().testFlag(Qt::ShiftModifier);
  if (_bloc) _bloc->add(VideoFoldersKeyStatusChanged{keyStatusOf(_isCtrlDown, _isShiftDown)});
  if (press && _isCtrlDown && event->key() == Qt::Key_A) {
    if (_bloc) _bloc->add(VideoFoldersCheckAll{});
    event->accept();
    return;
  }
  event->ignore();
}

void VideoFoldersView::keyPressEvent(QKeyEvent* event) {
  handleKey(event, true);
}

void VideoFoldersView::keyReleaseEvent(QKeyEvent* event) {
  handleKey(event, false);
}

// Menu actions capture copies of what they act on, taken as the menu opens, so a later selection
// change does not alter them. The QPointer is tested in the callbacks because menu, dialog and
// picker can finish after the view is gone.
void VideoFoldersView::showMenu(const VideoFoldersOpenMenuStatus& status) {
  if (!status.target || !_bloc) return;
  const QPoint at = status.position.value_or(QCursor::pos());
  QPointer<VideoFoldersView> self(this);
  ContextMenuHelper& menu = ContextMenuHelper::instance();
  menu.hideContextMenu();
  // get_if gives null for a video target, which goes on to the video menu below. For a folder,
  // Open uses the clicked one alone, while Delete uses the whole checked selection.
  if (const auto* folder = std::get_if<VideoFolderItem>(&*status.target)) {
    const VideoFolderItem target = *folder;
    const QList<VideoFolderItem> selected = _bloc->state().checkedVideoFolders;
    menu.showContextMenu(
        at, {
                ContextMenuItem{QStringLiteral("Open"),
                                [self, target] {
                                  ContextMenuHelper::instance().hideContextMenu();
                                  if (self && self->_bloc)
                                    self->_bloc->add(VideoFoldersOpenStatusChanged{{true, target}});
                                }},
                ContextMenuItem{QStringLiteral("Delete"),
                                [self, selected] {
                                  ContextMenuHelper::instance().hideContextMenu();
                                  if (!self) return;
                                  confirmMediaDelete(self, selected.size(), [self, selected] {
                                    if (self && self->_bloc)
                                      self->_bloc->add(VideoFoldersDeleteSubmitted{selected});
                                  });
                                }},
            });
    return;
  }
  const QList<VideoItem> selected = _bloc->state().loadVideosInFolderStatus.checkedVideos;
  // The copy event needs the source folder; if none was open when the menu appeared, choosing a
  // directory submits nothing.
  const std::optional<VideoFolderItem> open = _bloc->state().videoFolderOpenStatus.folder;
  // A url is passed for exactly one video; for 3 videos the label gets the count and an empty
  // string. The test also keeps first() off an empty list.
  const QString label = media_texts::copyLabel(
      selected.size(), selected.size() == 1 ? selected.first().url : QString());
  menu.showContextMenu(
      at,
      {
          ContextMenuItem{
              label,
              [self, selected, open] {
                ContextMenuHelper::instance().hideContextMenu();
                if (!self) return;
                FolderPicker::openFilePicker(
                    self, QStringLiteral("Choose directory"),
                    [self, selected, open](const QString& path) {
                      if (self && self->_bloc && open)
                        self->_bloc->add(VideoFoldersVideosCopySubmitted{*open, selected, path});
                    },
                    [](const QString& message) {
                      qCDebug(lcUi) << "_openFilePicker, error: " << message;
                    });
              }},
          ContextMenuItem{QStringLiteral("Delete"),
                          [self, selected] {
                            ContextMenuHelper::instance().hideContextMenu();
                            if (!self) return;
                            confirmMediaDelete(self, selected.size(), [self, selected] {
                              if (self && self->_bloc)
                                self->_bloc->add(VideoFoldersDeleteVideosSubmitted{selected});
                            });
                          }},
      });
}

// onState calls this only for a changed status other than initial, so that case is empty and just
// completes the switch.
void VideoFoldersView::onCopyStatus(const VideoFoldersCopyStatusUnit& c) {
  switch (c.status) {
    case VideoFoldersCopyStatus::start:
      _copy->start(c.fileType == VideoFoldersFileType::video
                       ? QStringLiteral("In preparation, please wait...")
                       : QStringLiteral("Compressing, please wait..."));
      break;
    case VideoFoldersCopyStatus::copying:
      _copy->copying(QStringLiteral("Exporting ") + c.fileName, c.current, c.total);
      break;
    case VideoFoldersCopyStatus::failure:
      _copy->failure(c.message, QStringLiteral("Copy files failure, try again later!"), false);
      break;
    case VideoFoldersCopyStatus::success:
      _copy->success(c.message);
      break;
    case VideoFoldersCopyStatus::initial:
      break;
  }
}
