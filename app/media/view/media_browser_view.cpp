/*
 * Builds the two stacked layers of a media browser, the folder grid and the open folder, and turns
 * input into calls on the subclass's virtual hooks. Mouse signals from both views and key events
 * end in hooks such as tapped, keysChanged or arrowSelect; the subclass then draws its new state
 * through showOpenLayer, showBusy and takePulses. The keys physically held are remembered in
 * _ctrlHeld and _shiftHeld, so that a late tap or an arrow can report other keys for a moment and
 * then restore the real ones. Thumbnail size and grid/list mode bypass the hooks: they are applied
 * here and written to Preferences.
 */
#include "media/view/media_browser_view.h"

#include "event/all_data_deleted.h"
#include "media/model/gallery_rules.h"
#include "util/keyboard_state_manager.h"
#include "util/log.h"
#include "util/preferences.h"
#include "widget/loading_veil.h"
#include "widget/tap_icon.h"
#include "widget/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr int kFolderTileEdge = 120;
// The galleries' view choices, kept between runs (both tabs share them).
const QString kTileEdgeKey = QStringLiteral("galleryTileEdge");
const QString kViewKey = QStringLiteral("galleryView");  // "grid" or "list"

// True for the physical Control key on each platform: on macOS Qt by default reports Command as
// ControlModifier and Control as MetaModifier, so Command+A does not count as Ctrl+A here.
bool ctrlIn(Qt::KeyboardModifiers m) {
#ifdef Q_OS_MACOS
  return m.testFlag(Qt::MetaModifier);
#else
  return m.testFlag(Qt::ControlModifier);
#endif
}

// A layer that reports a tap on itself (outside the views inside it), over a dimmed background
// where asked.
class TapLayer : public QWidget {
 public:
  // onTap is called without a check for an empty function, so a callable has to be passed.
  TapLayer(bool dimmed, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), _dimmed(dimmed), _onTap(std::move(onTap)) {}

 protected:
  // QWidget's own handler would ignore the press and let it travel on to the parent.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Dragging off the layer before letting go cancels the tap, and other buttons do not count.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    if (!_dimmed) return;
    QPainter p(this);
    // An alpha of 70 out of 255 darkens what lies behind by about 27%.
    p.fillRect(rect(), QColor(0, 0, 0, 70));
  }

 private:
  bool _dimmed;
  std::function<void()> _onTap;
};

// The thin accent line under the open folder's name.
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

// The hooks are pure virtual and the subclass does not exist yet, so nothing here may call one.
// The views are therefore connected to them last, after the saved size and mode have been applied.
MediaBrowserView::MediaBrowserView(const Looks& looks, QWidget* parent)
    : QWidget(parent),
      _listNamedAfterFolder(looks.listNamedAfterFolder),
      _listAccessibleName(looks.listAccessibleName) {
  setObjectName(looks.viewName);
  setAccessibleName(looks.accessibleName);
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _layers = new QStackedWidget(this);
  layout->addWidget(_layers);

  // The folder grid.
  _gridLayer = new TapLayer(
      looks.dimmed, [this] { emptyTapped(Pane::grid); }, _layers);
  _gridLayer->setObjectName(looks.gridLayerName);
  auto* gridLayout = new QVBoxLayout(_gridLayer);
  gridLayout->setContentsMargins(10, 10, 10, 10);
  _grid =
      new MediaItemView(MediaItemView::Mode::grid, QStringLiteral("folder_selected"), _gridLayer);
  _grid->setObjectName(looks.gridName);
  // Album and folder tiles show their newest picture or poster (and their count).
  _grid->setTileEdge(kFolderTileEdge);
  _grid->setAccessibleName(looks.accessibleName);
  gridLayout->addWidget(_grid);
  // Made after the grid, because a later child widget stacks above its earlier siblings; the
  // list's cover follows the same order.
  _gridCover = new LoadingVeil(_gridLayer);
  _layers->addWidget(_gridLayer);

  // The open folder: its name over an accent line over the list, room for a panel at the right.
  _openLayer = new TapLayer(
      looks.dimmed, [this] { emptyTapped(Pane::list); }, _layers);
  _openLayer->setObjectName(looks.openLayerName);
  _openRow = new QHBoxLayout(_openLayer);
  _openRow->setContentsMargins(0, 0, 0, 0);
  _openRow->setSpacing(0);
  auto* left = new QWidget(_openLayer);
  auto* column = new QVBoxLayout(left);
  column->setContentsMargins(10, 0, looks.listRightMargin, 0);
  column->setSpacing(0);
  // The header: the name, then the grid's thumbnail size and the grid/list switch.
  auto* header = new QWidget(left);
  header->setFixedHeight(40);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 4, 0);
  headerRow->setSpacing(6);
  _title = new QLabel(header);
  _title->setObjectName(looks.titleName);
  // The title is a folder name, which QLabel might otherwise take for rich text if it looks like
  // markup.
  _title->setTextFormat(Qt::PlainText);
  // A click on the name falls through to the plain header widgets, which pass it up to the layer,
  // so it counts as a tap on empty space.
  _title->setAttribute(Qt::WA_TransparentForMouseEvents);
  QFont titleFont = _title->font();
  titleFont.setPixelSize(20);
  titleFont.setBold(true);
  _title->setFont(titleFont);
  QPalette pal = _title->palette();
  pal.setColor(QPalette::WindowText, theme::kAccent);
  _title->setPalette(pal);
  headerRow->addWidget(_title, 1);
  const auto headerIcon = [header](const QString& icon, const QString& objectName,
                                   const QString& meaning) {
    auto* button = new TapIcon(icon, QSize(20, 20), QSize(28, 28), header);
    button->setObjectName(objectName);
    button->setAccessibleName(meaning);
    button->setToolTip(meaning);
    // With TabFocus a click leaves the keyboard focus where it is, so the arrows and Delete go on
    // working after a button is used.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
  };
  _zoomOut = headerIcon(QStringLiteral("icon_image_size_minus_normal"),
                        QStringLiteral("SmallerTiles"), QStringLiteral("Smaller thumbnails"));
  headerRow->addWidget(_zoomOut);
  _tileSlider = new QSlider(Qt::Horizontal, header);
  _tileSlider->setObjectName(QStringLiteral("TileSizeSlider"));
  _tileSlider->setAccessibleName(QStringLiteral("Thumbnail size"));
  // The range has to come before the value, since QSlider clamps a value to the range it has at
  // that moment.
  _tileSlider->setRange(gallery_rules::kMinTileEdge, gallery_rules::kMaxTileEdge);
  _tileSlider->setFixedWidth(110);
  _tileSlider->setFocusPolicy(Qt::TabFocus);
  headerRow->addWidget(_tileSlider);
  _zoomIn = headerIcon(QStringLiteral("icon_image_size_plus_normal"), QStringLiteral("LargerTiles"),
                       QStringLiteral("Larger thumbnails"));
  headerRow->addWidget(_zoomIn);
  headerRow->addSpacing(8);
  _modeButton = headerIcon(QStringLiteral("view_list"), QStringLiteral("ViewModeButton"),
                           QStringLiteral("Show as list"));
  headerRow->addWidget(_modeButton);
  column->addWidget(header);
  column->addWidget(new AccentDivider(left));
  _list = new MediaItemView(MediaItemView::Mode::grid, looks.fileIcon, left);
  _list->setObjectName(looks.listName);
  _list->setAccessibleName(looks.listAccessibleName);
  // _fileEdge has no initial value in the class, and setFileTileEdge compares against it, so it is
  // set before any saved size is applied.
  _fileEdge = gallery_rules::kDefaultTileEdge;
  _list->setTileEdge(_fileEdge);
  _tileSlider->setValue(_fileEdge);
  column->addWidget(_list, 1);
  connect(_zoomOut, &QAbstractButton::clicked, this, [this] { zoomFiles(-1); });
  connect(_zoomIn, &QAbstractButton::clicked, this, [this] { zoomFiles(1); });
  connect(_tileSlider, &QSlider::valueChanged, this, [this](int edge) { setFileTileEdge(edge); });
  connect(_modeButton, &QAbstractButton::clicked, this, [this] {
    setFilesMode(_list->mode() == MediaItemView::Mode::grid ? MediaItemView::Mode::list
                                                            : MediaItemView::Mode::grid);
  });
  connect(_list, &MediaItemView::zoomRequested, this, [this](int steps) { zoomFiles(steps); });
  bool known = false;
  // Text that is not a whole number leaves known false and the default size stands. A number
  // outside the range is clamped in setFileTileEdge.
  const int savedEdge = Preferences::instance().getString(kTileEdgeKey).toInt(&known);
  if (known) setFileTileEdge(savedEdge);
  // Any text other than "list" keeps the grid the view was built with. setFilesMode touches the
  // mode button, the slider and both zoom buttons, so they have to exist by now.
  if (Preferences::instance().getString(kViewKey) == QLatin1String("list"))
    setFilesMode(MediaItemView::Mode::list);
  _listCover = new LoadingVeil(left);
  _openRow->addWidget(left, 1);
  _layers->addWidget(_openLayer);

  _copy = new CopyProgressPresenter(this, [this] { cancelCopyPressed(); });

  connectView(_grid, Pane::grid);
  connectView(_list, Pane::list);
  _allDataDeleted = EventBus::instance().subscribe<AllDataDeleted>(
      this, [this](const AllDataDeleted&) { allDataDeleted(); });
}

MediaBrowserView::~MediaBrowserView() {
  // The callback holds a plain this and calls a hook that no subclass implements any more once
  // this destructor runs, so the subscription must end first.
  _allDataDeleted.cancel();
}

void MediaBrowserView::connectView(MediaItemView* view, Pane pane) {
  connect(view, &MediaItemView::pressedWith, this, [this](Qt::KeyboardModifiers m) {
    // The key event may have reported these keys already, hence onlyIfChanged is true.
    keysHeld(ctrlIn(m), m.testFlag(Qt::ShiftModifier), true);
  });
  // Goes to keysChanged directly, not through keysHeld, so the remembered keys are not
  // overwritten. With Ctrl down at the press and up before the tap arrives, the subclass gets ctrl
  // true, then the tap, then ctrl false from _ctrlHeld.
  connect(view, &MediaItemView::tapped, this, [this, pane](int row, Qt::KeyboardModifiers m) {
    // The keys held at the press decide: the tap comes after the double-click interval, when
    // Ctrl or Shift may be up again. Then the keys held now count again.
    keysChanged(ctrlIn(m), m.testFlag(Qt::ShiftModifier), true);
    tapped(pane, row);
    keysChanged(_ctrlHeld, _shiftHeld, true);
  });
  connect(view, &MediaItemView::doubleTapped, this,
          [this, pane](int row) { doubleTapped(pane, row); });
  connect(view, &MediaItemView::rightPressed, this,
          [this, pane](int row, QPoint at) { rightPressed(pane, row, at); });
  connect(view, &MediaItemView::backgroundTapped, this, [this, pane] { emptyTapped(pane); });
}

void MediaBrowserView::setFilesMode(MediaItemView::Mode mode) {
  if (mode == _list->mode()) return;
  const bool grid = mode == MediaItemView::Mode::grid;
  // The thumbnails were kept at the size drawn: a larger box needs them again.
  if (grid) _list->items()->clearDecorations();
  _list->setMode(mode);
  // Icon, name and tooltip describe the mode a click leads to, not the one now shown.
  _modeButton->setIconName(grid ? QStringLiteral("view_list") : QStringLiteral("view_grid"));
  const QString meaning = grid ? QStringLiteral("Show as list") : QStringLiteral("Show as grid");
  _modeButton->setAccessibleName(meaning);
  _modeButton->setToolTip(meaning);
  // zoomFiles does nothing in list mode, so its controls are disabled there. The casts give the
  // braced list one element type.
  for (QWidget* w : {static_cast<QWidget*>(_zoomOut), static_cast<QWidget*>(_tileSlider),
                     static_cast<QWidget*>(_zoomIn)})
    w->setEnabled(grid);
  Preferences::instance().setString(kViewKey,
                                    grid ? QStringLiteral("grid") : QStringLiteral("list"));
}

// The slider, the zoom buttons, the wheel, the keys and the saved setting all end here, so the
// limits, the slider position and the stored value stay in step.
void MediaBrowserView::setFileTileEdge(int edge) {
  edge = std::clamp(edge, gallery_rules::kMinTileEdge, gallery_rules::kMaxTileEdge);
  if (edge == _fileEdge) return;
  // Only growth drops the kept thumbnails: those made for a larger tile have enough pixels for a
  // smaller one.
  if (edge > _fileEdge) _list->items()->clearDecorations();
  _fileEdge = edge;
  _list->setTileEdge(edge);
  // The slider has to follow sizes set by other means, and its valueChanged signal would call this
  // method again.
  const QSignalBlocker quiet(_tileSlider);
  _tileSlider->setValue(edge);
  Preferences::instance().setString(kTileEdgeKey, QString::number(edge));
}

void MediaBrowserView::zoomFiles(int steps) {
  if (_list->mode() != MediaItemView::Mode::grid) return;
  setFileTileEdge(gallery_rules::tileEdgeAfter(_fileEdge, steps));
}

void MediaBrowserView::withPlainKeys(const std::function<void()>& select) {
  // _ctrlHeld and _shiftHeld stay untouched, so with Shift held the subclass sees (false, false),
  // the selection, then (false, true). select has to send its event before it returns, because the
  // real keys are reported right after it.
  keysChanged(false, false, true);
  select();
  keysChanged(_ctrlHeld, _shiftHeld, true);
}

bool MediaBrowserView::moveSelection(int dx, int dy) {
  const Pane pane = isOpenLayerShown() ? Pane::list : Pane::grid;
  MediaItemView* view = pane == Pane::list ? _list : _grid;
  // A list has one item per line, so Left and Right are left unhandled.
  if (view->mode() == MediaItemView::Mode::list && dx != 0) return false;
  const int target = gallery_rules::positionAfterArrow(currentRow(pane), view->items()->rowCount(),
                                                       view->itemsPerLine(), dx, dy);
  // A negative target means there is nowhere to move; returning false leaves the key event
  // unaccepted.
  if (target < 0) return false;
  arrowSelect(pane, target);
  view->scrollTo(view->items()->index(target));
  return true;
}

void MediaBrowserView::addSidePanel(QWidget* panel) {
  // The panel takes about a third of a wide window, within its own minimum and maximum.
  _openRow->setStretch(0, 7);
  // Item 0 is the column with the list. At 7 to 3 the panel gets about 300 of 1000 pixels, before
  // its own limits apply.
  _openRow->addWidget(panel, 3);
}

bool MediaBrowserView::isOpenLayerShown() const {
  return _layers->currentWidget() == _openLayer;
}

void MediaBrowserView::showOpenLayer(bool opened, const QString& title) {
  _layers->setCurrentWidget(opened ? _openLayer : _gridLayer);
  _title->setText(title);
  _title->setAccessibleName(title);
  // Built from the stored base name each time, so names do not pile up: "Files" and a folder "M31"
  // give "Files of M31".
  if (_listNamedAfterFolder)
    _list->setAccessibleName(_listAccessibleName + QStringLiteral(" of ") + title);
}

void MediaBrowserView::showBusy(bool gridBusy, bool listBusy) {
  // Compared with the cover's present state, so drawing the same state again does not restart a
  // running cover.
  if (gridBusy != _gridCover->isActive()) gridBusy ? _gridCover->start() : _gridCover->stop();
  if (listBusy != _listCover->isActive()) listBusy ? _listCover->start() : _listCover->stop();
}

void MediaBrowserView::takePulses(bool back, bool refresh) {
  // Only a change from false to true counts: true followed by true does nothing, and a false arms
  // the pulse again.
  const bool backPulse = back && !_lastBackTap;
  const bool refreshPulse = refresh && !_lastRefreshTap;
  // Stored before the hooks run, because a hook may bring a new state that calls takePulses again,
  // and the same pulse would then fire twice.
  _lastBackTap = back;
  _lastRefreshTap = refresh;
  if (backPulse) backPulsed();
  if (refreshPulse) refreshPulsed();
  // A hidden browser still gets its pulse but must not take the focus from the visible one.
  if ((backPulse || refreshPulse) && isVisible()) setFocus();
}

void MediaBrowserView::showMenu(QPoint at, const QList<ContextMenuItem>& entries) {
  ContextMenuHelper& menu = ContextMenuHelper::instance();
  menu.hideContextMenu();
  menu.showContextMenu(at, entries);
}

// The entry does not track this view, so open has to look after the lifetime of whatever it
// captures.
ContextMenuItem MediaBrowserView::openEntry(std::function<void()> open) {
  return ContextMenuItem{QStringLiteral("Open"), [open = std::move(open)] {
                           ContextMenuHelper::instance().hideContextMenu();
                           open();
                         }};
}

FolderPicker::Purpose MediaBrowserView::folderPurpose(const QString& action) const {
  // The pictures and the videos each remember their own folder (copies and their deletion
  // share it: a deletion counts the copies in that folder).
  const bool videos = objectName() == QLatin1String("VideoFoldersView");
  return {(videos ? QStringLiteral("videos.") : QStringLiteral("pictures.")) + action,
          videos ? last_folders::Kind::videos : last_folders::Kind::pictures};
}

void MediaBrowserView::showDeleteCopiedPlan(const DeleteCopiedPlan& now,
                                            const DeleteCopiedPlan& before,
                                            std::function<void(const QString& dir)> onDelete) {
  // Asks only when the plan has just changed to planned, so drawing an unchanged state does not
  // open a second question.
  if (now == before || now.status != DeleteCopiedPlan::Status::planned || !now.plan) return;
  const DeleteCopiedQuestion q = deleteCopiedQuestion(*now.plan, now.dir);
  // dir is copied because now is only a reference, while the answer may come after that state has
  // been replaced.
  confirmDeleteCopiedFiles(this, q.title, q.text, q.nothing,
                           [onDelete = std::move(onDelete), dir = now.dir] { onDelete(dir); });
}

ContextMenuItem MediaBrowserView::copyEntry(qsizetype count, const QString& singleName,
                                            std::function<void(const QString&)> copyTo) {
  // The menu entry may be clicked after the view is gone, so it holds a guarded pointer.
  QPointer<MediaBrowserView> self(this);
  return ContextMenuItem{
      media_texts::copyLabel(count, media_texts::shortName(singleName)),
      [self, copyTo = std::move(copyTo)] {
        ContextMenuHelper::instance().hideContextMenu();
        if (!self) return;
        FolderPicker::openFilePicker(
            self, QStringLiteral("Choose directory"), copyTo,
            [](const QString& message) { qCDebug(lcUi) << "_openFilePicker, error: " << message; },
            self->folderPurpose(QStringLiteral("copy")));
      }};
}

// onConfirmed runs as soon as a folder is picked, before any question about deleting. The view is
// checked both at the click and when the picker answers, as it may disappear in between.
ContextMenuItem MediaBrowserView::deleteCopiedEntry(
    std::function<void(const QString& path)> onConfirmed) {
  QPointer<MediaBrowserView> self(this);
  return ContextMenuItem{
      QStringLiteral("Delete copied files from the telescope"),
      [self, onConfirmed = std::move(onConfirmed)] {
        ContextMenuHelper::instance().hideContextMenu();
        if (!self) return;
        FolderPicker::openFilePicker(
            self, QStringLiteral("Choose directory"),
            [self, onConfirmed](const QString& path) {
              if (self) onConfirmed(path);
            },
            [](const QString& message) { qCDebug(lcUi) << "_openFilePicker, error: " << message; },
            self->folderPurpose(QStringLiteral("copy")));
      }};
}

ContextMenuItem MediaBrowserView::deleteEntry(qsizetype count, std::function<void()> onConfirmed) {
  QPointer<MediaBrowserView> self(this);
  return ContextMenuItem{QStringLiteral("Delete"),
                         [self, count, onConfirmed = std::move(onConfirmed)] {
                           ContextMenuHelper::instance().hideContextMenu();
                           if (!self) return;
                           confirmMediaDelete(self, count, onConfirmed);
                         }};
}

void MediaBrowserView::onShown() {
  setFocus();
  const KeyboardStateManager& keys = KeyboardStateManager::instance();
  // Keys may have gone up or down while another widget had the focus, so the current state is
  // reported even if it seems unchanged.
  keysHeld(keys.isCtrlDown, keys.isShiftDown, false);
}

bool MediaBrowserView::event(QEvent* event) {
  // Shown: its tab became the current one (or the window opened on it).
  if (event->type() == QEvent::Show) onShown();
  return QWidget::event(event);
}

void MediaBrowserView::keysHeld(bool ctrl, bool shift, bool onlyIfChanged) {
  // Remembered before the hook is called, so anything the hook triggers that restores the held
  // keys uses the new values.
  _ctrlHeld = ctrl;
  _shiftHeld = shift;
  keysChanged(ctrl, shift, onlyIfChanged);
}

void MediaBrowserView::handleKey(QKeyEvent* event, bool press) {
  const bool ctrl = ctrlIn(event->modifiers());
  // Qt gives the modifiers as they are just after the event, so pressing Ctrl alone reports it
  // held and releasing it reports it up.
  keysHeld(ctrl, event->modifiers().testFlag(Qt::ShiftModifier), false);
  const int key = event->key();
  bool handled = false;
  // With Ctrl held, Delete, Enter and the arrows do not reach the switch below and stay unhandled.
  if (press && ctrl) {
    if (key == Qt::Key_A) {
      selectAllPressed();
      handled = true;
    } else if ((key == Qt::Key_Plus || key == Qt::Key_Equal || key == Qt::Key_Minus) &&
               isOpenLayerShown()) {
      // Key_Equal is included because plus often shares its key, so Ctrl with that key zooms in
      // without Shift.
      zoomFiles(key == Qt::Key_Minus ? -1 : 1);
      handled = true;
    } else if (key == Qt::Key_0 && isOpenLayerShown()) {
      setFileTileEdge(gallery_rules::kDefaultTileEdge);
      handled = true;
    }
  } else if (press) {
    switch (key) {
      case Qt::Key_Delete:
        deletePressed();
        handled = true;
        break;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        openPressed();
        handled = true;
        break;
      case Qt::Key_Left:
      case Qt::Key_Right:
      case Qt::Key_Up:
      case Qt::Key_Down:
        handled = moveSelection(key == Qt::Key_Left    ? -1
                                : key == Qt::Key_Right ? 1
                                                       : 0,
                                key == Qt::Key_Up     ? -1
                                : key == Qt::Key_Down ? 1
                                                      : 0);
        break;
      default:
        break;
    }
  }
  // Qt offers an unaccepted key event to the parent widget. Releases, bare modifiers and arrows
  // that moved nothing therefore travel on.
  event->setAccepted(handled);
}

void MediaBrowserView::keyPressEvent(QKeyEvent* event) {
  // Escape is taken only while copied files are being deleted; otherwise handleKey leaves it
  // unaccepted for the parents.
  if (event->key() == Qt::Key_Escape && deletingCopied()) {
    cancelDeleteCopiedPressed();
    event->accept();
    return;
  }
  handleKey(event, true);
}

void MediaBrowserView::keyReleaseEvent(QKeyEvent* event) {
  handleKey(event, false);
}
