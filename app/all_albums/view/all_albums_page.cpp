/*
 * Shows the albums as a grid, or the open album's pictures as a list with a preview, and turns
 * mouse, key and menu input into bloc events. The page creates the bloc, requests the albums and
 * builds the view. From then on control runs in a circle: input adds an event, the bloc changes
 * its state, and onState compares that state with the copy in _last to decide what to rebuild. Row
 * signals carry just an index that is looked up in _last, so _last has to match the rows on
 * screen. Back and refresh taps and the current tab come in from two other blocs.
 */
#include "all_albums/view/all_albums_page.h"

#include "all_albums/bloc/all_albums_bloc.h"
#include "all_albums/view/preview_panel.h"
#include "all_images/model/image_detail_arguments.h"
#include "event/all_data_deleted.h"
#include "home/bloc/home_bloc.h"
#include "home_image/bloc/home_image_bloc.h"
#include "repository/image_repository.h"
#include "repository/scopelink_client.h"
#include "shell/navigator.h"
#include "util/keyboard_state_manager.h"
#include "util/log.h"
#include "util/media_texts.h"
#include "util/selection_rule.h"
#include "widget/context_menu_helper.h"
#include "widget/loading_veil.h"
#include "widget/media_actions.h"
#include "widget/media_item_view.h"
#include "widget/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// One status holds one key, so Ctrl wins when both are down: (true, true) gives ctrlDown.
AllAlbumsBoardKeyStatus keyStatusOf(bool ctrl, bool shift) {
  if (ctrl) return AllAlbumsBoardKeyStatus::ctrlDown;
  if (shift) return AllAlbumsBoardKeyStatus::shiftDown;
  return AllAlbumsBoardKeyStatus::none;
}

// On macOS Qt by default reports the Command key as ControlModifier and the Control key as
// MetaModifier. Testing Meta there means the physical Control key counts on both branches.
bool ctrlIn(Qt::KeyboardModifiers m) {
#ifdef Q_OS_MACOS
  return m.testFlag(Qt::MetaModifier);
#else
  return m.testFlag(Qt::ControlModifier);
#endif
}

template <class T>
std::vector<bool> flagsOf(const QList<T>& all, const QList<T>& checked) {
  return selectedFlags(all, checked);
}

// A layer that reports a tap on itself (outside the views inside it).
class TapLayer : public QWidget {
 public:
  std::function<void()> onTap;
  using QWidget::QWidget;

 protected:
  // QWidget ignores a press by default, which would pass it on to the parent; accepting it ends it
  // at this layer.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A tap is a left-button release inside the layer, so dragging out before letting go cancels
    // it. `onTap` is tested because calling an empty std::function throws.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
      onTap();
  }
};

// The thin accent line under the open album's name.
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

// ---------------------------------------------------------------------------------------------

AllAlbumsPage::AllAlbumsPage(FileRepository& files, ImageRepository& images,
                             HomeImageBloc* homeImageBloc, HomeBloc* homeBloc, Navigator* navigator,
                             QWidget* parent)
    : QWidget(parent), _bloc(new AllAlbumsBloc(files, images, this)) {
  setObjectName(QStringLiteral("AllAlbumsPage"));
  // The request may go out before the view exists because the view reads the bloc's current state
  // at the end of its constructor, so a change made in between is not lost.
  _bloc->add(AllAlbumSubscriptionRequested{});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Without a client the root URL is left empty. It is read once, here, and the view keeps this
  // copy for its whole life.
  _view = new AllAlbumsView(_bloc, homeImageBloc, homeBloc, navigator,
                            images.client() ? images.client()->rootURL() : QString(), this);
  layout->addWidget(_view);
}

// ---------------------------------------------------------------------------------------------

AllAlbumsView::AllAlbumsView(AllAlbumsBloc* bloc, HomeImageBloc* homeImageBloc, HomeBloc* homeBloc,
                             Navigator* navigator, QString rootUrl, QWidget* parent)
    : QWidget(parent),
      _bloc(bloc),
      _homeImageBloc(homeImageBloc),
      _homeBloc(homeBloc),
      _navigator(navigator),
      _rootUrl(std::move(rootUrl)) {
  setObjectName(QStringLiteral("AllAlbumsView"));
  setAccessibleName(QStringLiteral("Albums"));
  // A plain QWidget takes no keyboard focus by default, and without focus the key events behind
  // handleKey would not arrive.
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _layers = new QStackedWidget(this);
  layout->addWidget(_layers);

  // The album grid.
  auto* gridLayer = new QWidget(_layers);
  gridLayer->setObjectName(QStringLiteral("AlbumGridLayer"));
  auto* gridLayout = new QVBoxLayout(gridLayer);
  gridLayout->setContentsMargins(10, 10, 10, 10);
  _grid =
      new MediaItemView(MediaItemView::Mode::grid, QStringLiteral("folder_selected"), gridLayer);
  _grid->setObjectName(QStringLiteral("AlbumGrid"));
  _grid->setAccessibleName(QStringLiteral("Albums"));
  gridLayout->addWidget(_grid);
  _gridCover = new LoadingVeil(gridLayer);
  // The grid has to be added first: onState reaches it as widget(0).
  _layers->addWidget(gridLayer);

  // The open album: list on the left, preview on the right.
  auto* albumLayer = new TapLayer(_layers);
  // Clicks on the open album's free areas end up here and clear the picture selection.
  albumLayer->onTap = [this] {
    if (_bloc) _bloc->add(AllAlbumsImageClearChecked{});
  };
  _albumLayer = albumLayer;
  _albumLayer->setObjectName(QStringLiteral("AlbumPicturesLayer"));
  auto* albumRow = new QHBoxLayout(_albumLayer);
  albumRow->setContentsMargins(0, 0, 0, 0);
  albumRow->setSpacing(0);
  auto* left = new QWidget(_albumLayer);
  auto* leftColumn = new QVBoxLayout(left);
  leftColumn->setContentsMargins(10, 0, 0, 0);
  leftColumn->setSpacing(0);
  _albumTitle = new QLabel(left);
  _albumTitle->setObjectName(QStringLiteral("AlbumTitle"));
  // Album names are data: with QLabel's automatic format, a name that looks like markup would be
  // rendered as rich text.
  _albumTitle->setTextFormat(Qt::PlainText);
  _albumTitle->setFixedHeight(40);
  QFont titleFont = _albumTitle->font();
  titleFont.setPixelSize(20);
  titleFont.setBold(true);
  _albumTitle->setFont(titleFont);
  QPalette pal = _albumTitle->palette();
  pal.setColor(QPalette::WindowText, theme::kAccent);
  _albumTitle->setPalette(pal);
  // Lets clicks on the title pass to the widget underneath, and from there up to the tap layer, so
  // that they clear the selection like any other free area.
  _albumTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
  leftColumn->addWidget(_albumTitle);
  leftColumn->addWidget(new AccentDivider(left));
  _list = new MediaItemView(MediaItemView::Mode::list, QStringLiteral("icon_image"), left);
  _list->setObjectName(QStringLiteral("PictureList"));
  _list->setAccessibleName(QStringLiteral("Pictures"));
  leftColumn->addWidget(_list, 1);
  _listCover = new LoadingVeil(left);
  albumRow->addWidget(left, 1);
  _preview = new PreviewPanel(_albumLayer);
  connect(_preview, &PreviewPanel::tapped, this, [this] {
    if (_bloc) _bloc->add(AllAlbumsImageClearChecked{});
  });
  albumRow->addWidget(_preview);
  _layers->addWidget(_albumLayer);

  _copy = new CopyProgressPresenter(this, [this] {
    if (_bloc) _bloc->add(AllAlbumsCancelCopySubmitted{});
  });

  // Pointer input on tiles and rows.
  auto sync = [this](Qt::KeyboardModifiers m) { syncModifiers(m); };
  connect(_grid, &MediaItemView::pressedWith, this, sync);
  connect(_list, &MediaItemView::pressedWith, this, sync);
  connect(_grid, &MediaItemView::tapped, this, [this](int row) {
    // The row is checked against _last: with 5 albums, row 5 is ignored.
    if (_bloc && row < _last.albums.size()) _bloc->add(AllAlbumsCheckedChanged{_last.albums[row]});
  });
  connect(_grid, &MediaItemView::doubleTapped, this, [this](int row) {
    if (!_bloc || row >= _last.albums.size()) return;
    // Copied, not referenced: the first add can run onState, which replaces _last and would leave
    // a reference dangling before the second add.
    const AlbumItem album = _last.albums[row];
    _bloc->add(AllAlbumsCheckedChanged{album});
    _bloc->add(AllAlbumsOpenStatusChanged{true, album});
  });
  connect(_grid, &MediaItemView::rightPressed, this, [this](int row, QPoint at) {
    if (!_bloc || row >= _last.albums.size()) return;
    const AlbumItem album = _last.albums[row];
    // A right click on a checked album keeps the whole selection, so the menu acts on all of it.
    // An unchecked album first goes through the click rule. This must come before the menu, which
    // reads the selection as it opens.
    if (!_bloc->state().checkedAlbums.contains(album)) _bloc->add(AllAlbumsCheckedChanged{album});
    const AllAlbumsOpenMenuStatus status{true, at, AllAlbumsMenuTarget(album)};
    // Compared before the event is added; afterwards the state would already hold this status and
    // the two would match even for a new click.
    const bool same = _bloc->state().openMenuStatus == status;
    _bloc->add(AllAlbumsMenuStatusChanged{status});
    if (same) showMenu(status);  // the same click again: no new state, but a menu all the same
  });
  connect(_grid, &MediaItemView::backgroundTapped, this, [this] {
    if (_bloc) _bloc->add(AllAlbumsClearChecked{});
  });
  // Looks into _last anew on each call. Do not hold on to the returned reference across an add,
  // since onState may replace _last.
  const auto images = [this]() -> const QList<ImageItem>& {
    return _last.loadImagesInAlbumStatus.images;
  };
  connect(_list, &MediaItemView::tapped, this, [this, images](int row) {
    if (_bloc && row < images().size()) _bloc->add(AllAlbumsImageCheckedChanged{images()[row]});
  });
  connect(_list, &MediaItemView::doubleTapped, this, [this, images](int row) {
    if (!_bloc || row >= images().size()) return;
    // A copy, as with the albums: it is still needed for openDetail after the add.
    const ImageItem image = images()[row];
    _bloc->add(AllAlbumsImageCheckedChanged{image});
    openDetail(image);
  });
  connect(_list, &MediaItemView::rightPressed, this, [this, images](int row, QPoint at) {
    if (!_bloc || row >= images().size()) return;
    const ImageItem image = images()[row];
    // Same rule as in the grid: a checked picture keeps the multiple selection for the menu to act
    // on.
    if (!_bloc->state().loadImagesInAlbumStatus.checkedImages.contains(image))
      _bloc->add(AllAlbumsImageCheckedChanged{image});
    const AllAlbumsOpenMenuStatus status{true, at, AllAlbumsMenuTarget(image)};
    const bool same = _bloc->state().openMenuStatus == status;
    _bloc->add(AllAlbumsMenuStatusChanged{status});
    if (same) showMenu(status);
  });
  connect(_list, &MediaItemView::backgroundTapped, this, [this] {
    if (_bloc) _bloc->add(AllAlbumsImageClearChecked{});
  });

  if (_bloc) connect(_bloc, &BlocBase::stateChanged, this, &AllAlbumsView::onState);
  if (_homeImageBloc)
    connect(_homeImageBloc, &BlocBase::stateChanged, this, &AllAlbumsView::onHomeImageState);
  if (_homeBloc) connect(_homeBloc, &BlocBase::stateChanged, this, &AllAlbumsView::onHomeTab);

  _allDataDeleted =
      EventBus::instance().subscribe<AllDataDeleted>(this, [this](const AllDataDeleted&) {
        if (!_bloc) return;
        // Closing comes first, which returns to the grid and empties the picture list; then the
        // albums are loaded again.
        _bloc->add(AllAlbumsOpenStatusChanged{false, std::nullopt});
        _bloc->add(AllAlbumSubscriptionRequested{});
      });

  // Draws the state the bloc already has, since changes made before the connection above sent no
  // signal to this view. It uses the widgets created above, so it has to stay after them.
  onState();
  setFocus();
}

AllAlbumsView::~AllAlbumsView() {
  // Ends the subscription before the members go, so that its handler cannot run on a partly
  // destroyed view.
  _allDataDeleted.cancel();
}

bool AllAlbumsView::isAlbumLayerShown() const {
  return _layers->currentWidget() == _albumLayer;
}

// Takes the album name from _last, so onState has to store the new state before it asks for a
// preview address.
QUrl AllAlbumsView::fileUrl(const ImageItem& image) const {
  const auto& album = _last.albumOpenStatus.album;
  return ScopeLinkClient::imageFileUrl(_rootUrl, album ? album->name : QString(), image.url);
}

void AllAlbumsView::onState() {
  if (!_bloc) return;
  // `prev` and `s` are copies, and _last is replaced before anything else happens. An event added
  // further down can run this method again; the nested run then compares with the newest state,
  // while this run keeps its own pair.
  const AllAlbumsState prev = _last;
  const AllAlbumsState s = _bloc->state();
  _last = s;

  // Draw first; reactions that add events come last (they may run this again inside).
  if (s.albums != prev.albums) {
    QList<MediaRow> rows;
    rows.reserve(s.albums.size());
    for (const AlbumItem& a : s.albums) rows.append(MediaRow{a.name, {}, {}, {}});
    _grid->items()->setRows(std::move(rows));
  }
  // New rows need their marks set again even if the selection is unchanged, and the rows must be
  // in place first because the flags match them by position.
  if (s.albums != prev.albums || s.checkedAlbums != prev.checkedAlbums)
    _grid->items()->setChecked(flagsOf(s.albums, s.checkedAlbums));
  const auto& unit = s.loadImagesInAlbumStatus;
  const auto& prevUnit = prev.loadImagesInAlbumStatus;
  if (unit.images != prevUnit.images) {
    // The column texts of a row are made when it is drawn.
    _list->items()->setRows(int(unit.images.size()), [images = unit.images](int r) {
      // The lambda keeps its own list (Qt shares the data until one side changes), so rows can
      // still be made after `s` is gone.
      const ImageItem& i = images.at(r);
      return MediaRow{i.url, media_texts::imageTypeText(i.url), media_texts::sizeText(i.size),
                      i.mtime};
    });
  }
  if (unit.images != prevUnit.images || unit.checkedImages != prevUnit.checkedImages)
    _list->items()->setChecked(flagsOf(unit.images, unit.checkedImages));
  _layers->setCurrentWidget(s.albumOpenStatus.isOpened ? _albumLayer : _layers->widget(0));
  _albumTitle->setText(s.albumOpenStatus.album ? s.albumOpenStatus.album->name : QString());
  _albumTitle->setAccessibleName(_albumTitle->text());
  _list->setAccessibleName(QStringLiteral("Pictures of ") + _albumTitle->text());
  // Previews the last entry of the checked list: for [a, c] that is c. An open album is required
  // too, because its name is part of the file address.
  if (!unit.checkedImages.isEmpty() && s.albumOpenStatus.album)
    _preview->showPicture(unit.checkedImages.last(), fileUrl(unit.checkedImages.last()));
  else
    _preview->showPicture(std::nullopt, {});
  updateCovers();

  // Acts on the change, not on the state, so other updates do not reload the pictures. The album
  // is compared as well: going straight from one open album to another requests the new one's
  // pictures.
  if (s.albumOpenStatus != prev.albumOpenStatus) {
    if (s.albumOpenStatus.isOpened) {
      if (_homeImageBloc) _homeImageBloc->add(HomeImageBackVisibilityChanged{true});
      if (s.albumOpenStatus.album) _bloc->add(AllAlbumsImagesRequested{*s.albumOpenStatus.album});
    } else if (_homeImageBloc) {
      _homeImageBloc->add(HomeImageBackVisibilityChanged{false});
    }
  }
  // A closed status draws nothing. A repeated identical status does not get through this test
  // either, which is why the right-click handlers call showMenu themselves.
  if (s.openMenuStatus != prev.openMenuStatus && s.openMenuStatus.isOpened)
    showMenu(s.openMenuStatus);
  // Each new progress report differs from the last, for example 30 of 120 and then 60 of 120, so
  // each one reaches the presenter; unrelated updates do not.
  if (s.copyStatus != prev.copyStatus && s.copyStatus.status != AllAlbumsCopyStatus::initial)
    onCopyStatus(s.copyStatus);
}

void AllAlbumsView::updateCovers() {
  // Album and picture deletion share one status, so either kind covers both the grid and the list.
  const bool deleting = _last.deleteAlbumStatus.status == AllAlbumsDeleteStatus::loading;
  const bool gridBusy = _last.status == AllAlbumsStatus::loading || deleting;
  const bool listBusy =
      _last.loadImagesInAlbumStatus.status == LoadImagesInAlbumStatus::loading || deleting;
  // Called on every state change, so start and stop run only when the wanted condition differs
  // from the current one; otherwise each update would start a running cover again.
  if (gridBusy != _gridCover->isActive()) gridBusy ? _gridCover->start() : _gridCover->stop();
  if (listBusy != _listCover->isActive()) listBusy ? _listCover->start() : _listCover->stop();
}

void AllAlbumsView::onHomeImageState() {
  if (!_homeImageBloc || !_bloc) return;
  const HomeImageState& h = _homeImageBloc->state();
  // The tap statuses can stay at `tap` over several notifications. Only the step into `tap`
  // counts: the sequence other, tap, tap, other, tap gives two pulses.
  const bool back = h.backTapStatus == HomeImageBackTapStatus::tap;
  const bool refresh = h.refreshTapStatus == HomeImageRefreshTapStatus::tap;
  const bool backPulse = back && !_lastBackTap;
  const bool refreshPulse = refresh && !_lastRefreshTap;
  // Remembered before any event is added: closing the album makes onState add an event to the home
  // image bloc, which can lead back here, and the old flags would then produce a second pulse.
  _lastBackTap = back;
  _lastRefreshTap = refresh;
  if (backPulse) _bloc->add(AllAlbumsOpenStatusChanged{false, std::nullopt});
  if (refreshPulse) {
    // Refresh reloads what is showing: the albums in the grid, or the open album's pictures. The
    // state is read after the back event has been added.
    const auto& open = _bloc->state().albumOpenStatus;
    if (!open.isOpened)
      _bloc->add(AllAlbumSubscriptionRequested{});
    else if (open.album)
      _bloc->add(AllAlbumsImagesRequested{*open.album});
  }
  // A hidden view must not claim the keyboard from the page that is showing.
  if ((backPulse || refreshPulse) && isVisible()) setFocus();
}

// Runs when the home state changes and when the view is shown. Keys may have changed while another
// page had the focus, so the status is set afresh from the shared keyboard manager. Without a home
// bloc, or on another tab, nothing happens.
void AllAlbumsView::onHomeTab() {
  if (!_homeBloc || _homeBloc->state().tab != HomeTab::image || !_bloc) return;
  setFocus();
  const KeyboardStateManager& keys = KeyboardStateManager::instance();
  _bloc->add(AllAlbumsKeyStatusChanged{keyStatusOf(keys.isCtrlDown, keys.isShiftDown)});
}

bool AllAlbumsView::event(QEvent* event) {
  if (event->type() == QEvent::Show) onHomeTab();
  return QWidget::event(event);
}

void AllAlbumsView::syncModifiers(Qt::KeyboardModifiers modifiers) {
  if (!_bloc) return;
  const auto status = keyStatusOf(ctrlIn(modifiers), modifiers.testFlag(Qt::ShiftModifier));
  // Most presses change nothing here, so an event is added only when the status differs.
  if (status != _bloc->state().keyStatus) _bloc->add(AllAlbumsKeyStatusChanged{status});
}

void AllAlbumsView::handleKey(QKeyEvent* event, bool press) {
  // Qt reports the modifiers as they are after the event, so pressing Ctrl itself already counts
  // as down and releasing it as up.
  _isCtrlDown = ctrlIn(event->modifiers());
  _isShiftDown = event->modifiers().testFlag(Qt::ShiftModifier);
  if (_bloc) _bloc->add(AllAlbumsKeyStatusChanged{keyStatusOf(_isCtrlDown, _isShiftDown)});
  // Only the press selects all; the release of A with Ctrl still held would otherwise trigger it a
  // second time.
  if (press && _isCtrlDown && event->key() == Qt::Key_A) {
    if (_bloc) _bloc->add(AllAlbumsShortcutKeyTriggered{ShortcutKey::ctrlAndA});
    event->accept();
    return;
  }
  // Other keys go on to the parent widget, even though their modifiers have been recorded.
  event->ignore();
}

void AllAlbumsView::keyPressEvent(QKeyEvent* event) {
  handleKey(event, true);
}

void AllAlbumsView::keyReleaseEvent(QKeyEvent* event) {
  handleKey(event, false);
}

void AllAlbumsView::showMenu(const AllAlbumsOpenMenuStatus& status) {
  // Without a target there is no menu; without a position it opens at the mouse cursor.
  if (!status.target) return;
  const QPoint at = status.position.value_or(QCursor::pos());
  if (const auto* album = std::get_if<AlbumItem>(&*status.target))
    showAlbumMenu(at, *album);
  else if (const auto* image = std::get_if<ImageItem>(&*status.target))
    showPictureMenu(at, *image);
}

void AllAlbumsView::showAlbumMenu(QPoint at, const AlbumItem& album) {
  QPointer<AllAlbumsView> self(this);
  // The selection is fixed when the menu opens, so Delete acts on those albums even if the
  // selection changes while the menu or the dialog is up. The bloc is used unchecked here, so
  // callers must make sure it exists.
  const QList<AlbumItem> selected = _bloc->state().checkedAlbums;
  ContextMenuHelper& menu = ContextMenuHelper::instance();
  menu.hideContextMenu();
  menu.showContextMenu(
      at, {
              ContextMenuItem{QStringLiteral("Open"),
                              [self, album] {
                                ContextMenuHelper::instance().hideContextMenu();
                                // The view and the bloc are tracked separately, so both are tested
                                // when the entry is chosen.
                                if (self && self->_bloc)
                                  self->_bloc->add(AllAlbumsOpenStatusChanged{true, album});
                              }},
              ContextMenuItem{QStringLiteral("Delete"),
                              [self, selected] {
                                ContextMenuHelper::instance().hideContextMenu();
                                if (!self) return;
                                // The confirmation can come much later than the menu click, so its
                                // handler tests the view and the bloc again.
                                confirmMediaDelete(self, selected.size(), [self, selected] {
                                  if (self && self->_bloc)
                                    self->_bloc->add(AllAlbumsDeleteSubmitted{selected});
                                });
                              }},
          });
}

void AllAlbumsView::showPictureMenu(QPoint at, const ImageItem& image) {
  QPointer<AllAlbumsView> self(this);
  const QList<ImageItem> selected = _bloc->state().loadImagesInAlbumStatus.checkedImages;
  // Stored along with the selection, so that a copy still goes to the right album if the open
  // status changes before the entry is chosen.
  const std::optional<AlbumItem> album = _bloc->state().albumOpenStatus.album;
  // first() is evaluated only for exactly one picture, as it must not be called on an empty list.
  // One checked picture passes its short name; three pass just the count.
  const QString label = media_texts::copyLabel(
      selected.size(),
      selected.size() == 1 ? media_texts::shortName(selected.first().url) : QString());
  ContextMenuHelper& menu = ContextMenuHelper::instance();
  menu.hideContextMenu();
  menu.showContextMenu(
      at, {
              ContextMenuItem{QStringLiteral("Open"),
                              [self, image] {
                                ContextMenuHelper::instance().hideContextMenu();
                                if (self) self->openDetail(image);
                              }},
              ContextMenuItem{label,
                              [self, album, selected] {
                                ContextMenuHelper::instance().hideContextMenu();
                                if (self) self->pickFolderAndCopy(album, selected);
                              }},
              ContextMenuItem{QStringLiteral("Delete"),
                              [self, selected] {
                                ContextMenuHelper::instance().hideContextMenu();
                                if (!self) return;
                                confirmMediaDelete(self, selected.size(), [self, selected] {
                                  if (self && self->_bloc)
                                    self->_bloc->add(AllAlbumsDeleteImagesSubmitted{selected});
                                });
                              }},
          });
}

// The arguments are held by value because the picker's handler may run after this call has
// returned. Without an album the chosen folder is ignored and no copy is started.
void AllAlbumsView::pickFolderAndCopy(std::optional<AlbumItem> album, QList<ImageItem> images) {
  QPointer<AllAlbumsView> self(this);
  FolderPicker::openFilePicker(
      this, QStringLiteral("Choose directory"),
      [self, album, images](const QString& path) {
        if (self && self->_bloc && album)
          self->_bloc->add(AllAlbumsCopyImagesSubmitted{*album, images, path});
      },
      [](const QString& message) { qCDebug(lcUi) << "_openFilePicker, error: " << message; });
}

// Maps each copy status to one presenter call. A typical export gives start, copying 30 of 120,
// copying 120 of 120, then success or failure.
void AllAlbumsView::onCopyStatus(const AllAlbumsCopyStatusUnit& c) {
  switch (c.status) {
    case AllAlbumsCopyStatus::start:
      _copy->start();
      break;
    case AllAlbumsCopyStatus::copying:
      _copy->copying(QStringLiteral("Exporting ") + c.fileName, c.current, c.total);
      break;
    case AllAlbumsCopyStatus::failure:
      _copy->failure(c.message, QStringLiteral("Copy files failure, try again later!"), false);
      break;
    case AllAlbumsCopyStatus::success:
      _copy->success(c.message);
      break;
    case AllAlbumsCopyStatus::initial:
      break;
  }
}

void AllAlbumsView::openDetail(const ImageItem& image) {
  if (!_navigator || !_bloc) return;
  // Read from the bloc instead of _last, so the detail page gets the current list.
  const QList<ImageItem>& images = _bloc->state().loadImagesInAlbumStatus.images;
  // indexOf gives -1 when the picture is no longer listed, and max turns that into 0, the first
  // picture. The third picture gives index 2. An empty list also gives 0, so here the index alone
  // does not prove that a picture exists.
  ImageDetailArguments args{.index = std::max<qsizetype>(0, images.indexOf(image)),
                            .images = images,
                            .source = Source::albums,
                            .allAlbumsBloc = _bloc};
  _navigator->push(QStringLiteral("/image/detail"), QVariant::fromValue(args));
}
