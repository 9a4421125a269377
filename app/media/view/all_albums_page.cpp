/*
 * Shows the telescope's albums as a grid and the opened album's pictures as a list, and turns
 * clicks, keys and menu choices into events for AllAlbumsBloc. The view does not change the
 * selection or the open album itself: a handler adds an event, and the resulting state returns
 * through onState, which compares it with `_last` and updates what differs. `_last` is thus the
 * state the rows on screen were drawn from. The badges arrive separately, from the copy records
 * and from the companion probes, and are gathered by picture name in `_copied` and `_withRaw`.
 */
#include "media/view/all_albums_page.h"

#include "media/bloc/all_albums_bloc.h"
#include "media/bloc/browser_bloc_support.h"
#include "media/bloc/home_image_bloc.h"
#include "media/model/copied_files.h"
#include "media/model/image_detail_arguments.h"
#include "media/view/preview_panel.h"
#include "media/view/row_thumbnails.h"
#include "repository/scopelink_client.h"
#include "shell/navigator.h"
#include "transfer/media_mirror.h"
#include "util/media_texts.h"

#include "widget/image_cache.h"

#include <QVBoxLayout>

using media_browser::keyStatusOf;

AllAlbumsPage::AllAlbumsPage(ScopeLinkClient& files, HomeImageBloc* homeImageBloc,
                             Navigator* navigator, QWidget* parent)
    : QWidget(parent), _bloc(new AllAlbumsBloc(files, this)) {
  setObjectName(QStringLiteral("AllAlbumsPage"));
  // The albums may be requested before the view exists, because the view draws the bloc's current
  // state at the end of its own constructor.
  _bloc->add(AllAlbumSubscriptionRequested{});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _view = new AllAlbumsView(_bloc, homeImageBloc, navigator, files.rootURL(), this);
  layout->addWidget(_view);
}

// ---------------------------------------------------------------------------------------------

AllAlbumsView::AllAlbumsView(AllAlbumsBloc* bloc, HomeImageBloc* homeImageBloc,
                             Navigator* navigator, QString rootUrl, QWidget* parent)
    : MediaBrowserView(
          Looks{
              .viewName = QStringLiteral("AllAlbumsView"),
              .accessibleName = QStringLiteral("Albums"),
              .gridLayerName = QStringLiteral("AlbumGridLayer"),
              .gridName = QStringLiteral("AlbumGrid"),
              .openLayerName = QStringLiteral("AlbumPicturesLayer"),
              .titleName = QStringLiteral("AlbumTitle"),
              .listName = QStringLiteral("PictureList"),
              .listAccessibleName = QStringLiteral("Pictures"),
              .fileIcon = QStringLiteral("icon_image"),
              .listNamedAfterFolder = true,
          },
          parent),
      _bloc(bloc),
      _homeImageBloc(homeImageBloc),
      _navigator(navigator),
      _rootUrl(std::move(rootUrl)) {
  _preview = new PreviewPanel(this);
  // A click on the preview counts as a click on the empty part of the list and clears the picture
  // selection.
  connect(_preview, &PreviewPanel::tapped, this, [this] { emptyTapped(Pane::list); });
  addSidePanel(_preview);
  _thumbnails =
      new RowThumbnails(pictureList(), thumbnail::ThumbnailScheduler::pictureJobs(), this);
  // The covers have a loader of their own, so a new picture list does not replace the requests of
  // the album grid.
  _covers = new RowThumbnails(albumGrid(), thumbnail::ThumbnailScheduler::pictureJobs(), this);
  _companions = new thumbnail::CompanionProbes(this);
  // The pictures first, then their badges.
  connect(_thumbnails->scheduler(), &thumbnail::ThumbnailScheduler::becameIdle, this,
          [this] { _companions->setHeldBack(false); });
  connect(pictureList(), &MediaItemView::visibleRowsChanged, this, &AllAlbumsView::probeCompanions);
  connect(_companions, &thumbnail::CompanionProbes::answered, this,
          [this](const QString& key, bool present) {
            // `_rowOfProbe` holds just the rows seen at the last probe, so an answer for a row
            // scrolled away since then gives -1 and is dropped. That row asks known() again when
            // it comes back into view.
            const int row = _rowOfProbe.value(key, -1);
            const QList<ImageItem>& images = _last.loadImagesInAlbumStatus.images;
            if (row < 0 || row >= images.size()) return;
            if (present) _withRaw.insert(images.at(row).url);
            showBadge(row);
          });

  if (_bloc) connect(_bloc, &BlocBase::stateChanged, this, &AllAlbumsView::onState);
  if (_homeImageBloc)
    connect(_homeImageBloc, &BlocBase::stateChanged, this, [this] {
      const HomeImageState& h = _homeImageBloc->state();
      takePulses(h.backTapStatus == HomeImageBackTapStatus::tap,
                 h.refreshTapStatus == HomeImageRefreshTapStatus::tap);
    });
  // stateChanged reports later changes alone, so the state the bloc already has is drawn here.
  onState();
  setFocus();
}

void AllAlbumsView::tapped(Pane pane, int row) {
  if (!_bloc) return;
  if (pane == Pane::grid) {
    // Rows are looked up in `_last`, the state they were drawn from, and the event carries the
    // item and not its row.
    if (const AlbumItem* album = itemAt(_last.albums, row))
      _bloc->add(AllAlbumsCheckedChanged{*album});
  } else if (const ImageItem* image = itemAt(_last.loadImagesInAlbumStatus.images, row)) {
    _bloc->add(AllAlbumsImageCheckedChanged{*image});
  }
}

void AllAlbumsView::doubleTapped(Pane pane, int row) {
  if (!_bloc) return;
  if (pane == Pane::grid) {
    if (const AlbumItem* album = itemAt(_last.albums, row)) {
      // Copied because the first event can run onState at once, which replaces `_last` and would
      // leave `album` pointing into the old list.
      const AlbumItem opened = *album;
      _bloc->add(AllAlbumsCheckedChanged{opened});
      _bloc->add(AllAlbumsOpenStatusChanged{true, opened});
    }
  } else if (const ImageItem* image = itemAt(_last.loadImagesInAlbumStatus.images, row)) {
    const ImageItem shown = *image;
    _bloc->add(AllAlbumsImageCheckedChanged{shown});
    openDetail(shown);
  }
}

void AllAlbumsView::rightPressed(Pane pane, int row, QPoint at) {
  if (!_bloc) return;
  bool same = false;
  if (pane == Pane::grid) {
    const AlbumItem* album = itemAt(_last.albums, row);
    if (!album) return;
    // The item is passed as a copy, as the events added inside can replace `_last` and the list it
    // lies in.
    same = requestMenu<AllAlbumsCheckedChanged, AllAlbumsMenuStatusChanged>(
        *_bloc, _bloc->state().checkedAlbums, AlbumItem(*album), at);
  } else {
    const ImageItem* image = itemAt(_last.loadImagesInAlbumStatus.images, row);
    if (!image) return;
    same = requestMenu<AllAlbumsImageCheckedChanged, AllAlbumsMenuStatusChanged>(
        *_bloc, _bloc->state().loadImagesInAlbumStatus.checkedImages, ImageItem(*image), at);
  }
  // onState opens the menu only when openMenuStatus differs from the previous one. A repeated
  // request that leaves it equal would show nothing, so the menu is opened directly here.
  if (same) showMenu(_bloc->state().openMenuStatus);
}

void AllAlbumsView::emptyTapped(Pane pane) {
  if (!_bloc) return;
  if (pane == Pane::grid)
    _bloc->add(AllAlbumsClearChecked{});
  else
    _bloc->add(AllAlbumsImageClearChecked{});
}

void AllAlbumsView::keysChanged(bool ctrl, bool shift, bool onlyIfChanged) {
  if (!_bloc) return;
  const auto status = keyStatusOf<AllAlbumsBoardKeyStatus>(ctrl, shift);
  // With `onlyIfChanged` a status the bloc already has adds no event; without it the status is
  // sent even if equal.
  if (!onlyIfChanged || status != _bloc->state().keyStatus)
    _bloc->add(AllAlbumsKeyStatusChanged{status});
}

void AllAlbumsView::selectAllPressed() {
  if (_bloc) _bloc->add(AllAlbumsShortcutKeyTriggered{ShortcutKey::ctrlAndA});
}

void AllAlbumsView::backPulsed() {
  if (_bloc) _bloc->add(AllAlbumsOpenStatusChanged{false, std::nullopt});
}

void AllAlbumsView::refreshPulsed() {
  if (!_bloc) return;
  // Reloads the layer in view: the album list while no album is open, otherwise the pictures of
  // the open one.
  const auto& open = _bloc->state().albumOpenStatus;
  if (!open.isOpened)
    _bloc->add(AllAlbumSubscriptionRequested{});
  else if (open.album)
    _bloc->add(AllAlbumsImagesRequested{*open.album});
}

void AllAlbumsView::allDataDeleted() {
  if (!_bloc) return;
  // The open album is closed before the reload, since it may be gone along with the data.
  _bloc->add(AllAlbumsOpenStatusChanged{false, std::nullopt});
  _bloc->add(AllAlbumSubscriptionRequested{});
}

void AllAlbumsView::cancelCopyPressed() {
  if (_bloc) _bloc->add(AllAlbumsCancelCopySubmitted{});
}

bool AllAlbumsView::deletingCopied() const {
  return _last.deleteCopiedStatus.status == free_space::Status::deleting;
}

void AllAlbumsView::cancelDeleteCopiedPressed() {
  if (_bloc) _bloc->add(AllAlbumsCancelDeleteCopiedSubmitted{});
}

void AllAlbumsView::openPressed() {
  if (!_bloc) return;
  const AllAlbumsState& s = _bloc->state();
  // The most recently checked item is the one that opens, the same one that currentRow reports and
  // the preview shows.
  if (!isOpenLayerShown()) {
    if (!s.checkedAlbums.isEmpty())
      _bloc->add(AllAlbumsOpenStatusChanged{true, s.checkedAlbums.last()});
  } else if (!s.loadImagesInAlbumStatus.checkedImages.isEmpty()) {
    openDetail(s.loadImagesInAlbumStatus.checkedImages.last());
  }
}

void AllAlbumsView::deletePressed() {
  if (!_bloc) return;
  // The confirmation may be answered after the page is gone, so its callback checks a guarded
  // pointer.
  QPointer<AllAlbumsBloc> bloc(_bloc);
  if (!isOpenLayerShown()) {
    // The selection is copied when the key is pressed, so what gets deleted is what the question
    // counted, even if the selection changes meanwhile.
    const QList<AlbumItem> selected = _bloc->state().checkedAlbums;
    if (selected.isEmpty()) return;
    confirmMediaDelete(this, selected.size(), [bloc, selected] {
      if (bloc) bloc->add(AllAlbumsDeleteSubmitted{selected});
    });
    return;
  }
  const QList<ImageItem> selected = _bloc->state().loadImagesInAlbumStatus.checkedImages;
  if (selected.isEmpty()) return;
  confirmMediaDelete(this, selected.size(), [bloc, selected] {
    if (bloc) bloc->add(AllAlbumsDeleteImagesSubmitted{selected});
  });
}

void AllAlbumsView::arrowSelect(Pane pane, int row) {
  if (!_bloc) return;
  const AllAlbumsState& s = _bloc->state();
  if (pane == Pane::grid) {
    const AlbumItem* album = itemAt(s.albums, row);
    if (!album) return;
    // `s` refers to the bloc's live state, which the events below can change, so the target is
    // copied out of it first.
    const AlbumItem target = *album;
    // A target that is already checked is cleared first, together with the rest of the selection,
    // so the event after it selects the target afresh.
    if (s.checkedAlbums.contains(target)) _bloc->add(AllAlbumsClearChecked{});
    withPlainKeys([&] { _bloc->add(AllAlbumsCheckedChanged{target}); });
    return;
  }
  const ImageItem* image = itemAt(s.loadImagesInAlbumStatus.images, row);
  if (!image) return;
  const ImageItem target = *image;
  if (s.loadImagesInAlbumStatus.checkedImages.contains(target))
    _bloc->add(AllAlbumsImageClearChecked{});
  withPlainKeys([&] { _bloc->add(AllAlbumsImageCheckedChanged{target}); });
}

int AllAlbumsView::currentRow(Pane pane) const {
  // Gives -1 when nothing is checked, and also when the last checked item is no longer in the
  // list, as indexOf then finds nothing.
  if (pane == Pane::grid)
    return _last.checkedAlbums.isEmpty() ? -1
                                         : int(_last.albums.indexOf(_last.checkedAlbums.last()));
  const auto& unit = _last.loadImagesInAlbumStatus;
  return unit.checkedImages.isEmpty() ? -1 : int(unit.images.indexOf(unit.checkedImages.last()));
}

// Builds the address from the open album and `image.url`, which holds the file's name. It suits
// the picture list only; the covers belong to other albums and build their own address in onState.
QUrl AllAlbumsView::fileUrl(const ImageItem& image) const {
  const auto& album = _last.albumOpenStatus.album;
  return ScopeLinkClient::imageFileUrl(_rootUrl, album ? album->name : QString(), image.url);
}

void AllAlbumsView::showThumbnails(const QList<ImageItem>& images) {
  QPointer<AllAlbumsView> self(this);
  // The callback keeps its own copy of the list, so its rows stay in step with the count given
  // here even after `_last` has moved on.
  _thumbnails->setSource(
      int(images.size()), [self, images](int row) -> std::optional<thumbnail::ThumbnailRequest> {
        if (!self) return std::nullopt;
        const ImageItem& image = images.at(row);
        const QUrl url = self->fileUrl(image);
        // Size and time are part of the key besides the address, so a file replaced under the same
        // name does not match the old thumbnail.
        return thumbnail::ThumbnailRequest{{url.toString(QUrl::FullyEncoded), image.size,
                                            thumbnail::listingTimeSeconds(image.mtime)},
                                           url};
      });
}

void AllAlbumsView::askCopied() {
  const auto& album = _last.albumOpenStatus.album;
  if (!album) return;
  QList<copied_files::ListedFile> files;
  files.reserve(_last.loadImagesInAlbumStatus.images.size());
  for (const ImageItem& i : _last.loadImagesInAlbumStatus.images)
    files.append({i.url, i.size, i.mtime});
  QPointer<AllAlbumsView> self(this);
  // The answer arrives later from a worker. The album's name is kept with the question, so the
  // callback can tell whether the answer still fits.
  const QString name = album->name;
  copied_files::askCopied(this, TransferSourceKind::album, name, files,
                          [self, name](const QSet<QString>& copied) {
                            // An answer that comes after the album was closed or another one
                            // opened is dropped; its file names could match pictures of the new
                            // album.
                            if (!self || !self->_last.albumOpenStatus.album ||
                                self->_last.albumOpenStatus.album->name != name)
                              return;
                            // Replaces the whole set, so a copy that has been removed from this PC
                            // loses its badge too.
                            self->_copied = copied;
                            self->showBadges();
                          });
}

void AllAlbumsView::showBadges() {
  for (int row = 0; row < _last.loadImagesInAlbumStatus.images.size(); ++row) showBadge(row);
}

void AllAlbumsView::showBadge(int row) {
  const QList<ImageItem>& images = _last.loadImagesInAlbumStatus.images;
  MediaItemsModel* rows = pictureList()->items();
  // Checked against both the state and the model, because a probe or a worker can answer while
  // their lengths differ.
  if (row < 0 || row >= images.size() || row >= rows->rowCount()) return;
  const QString& name = images.at(row).url;
  // Both badges are written as one mask: setting just the one that changed would erase the other.
  // A picture found in both sets gets rawBadge | copiedBadge.
  rows->setBadges(row, (_withRaw.contains(name) ? MediaItemsModel::rawBadge : 0) |
                           (_copied.contains(name) ? MediaItemsModel::copiedBadge : 0));
}

// Looks for the companion files of the pictures in view, and runs again when the visible rows, the
// list or the open album change. With no album open the wanted list is empty, which replaces the
// earlier requests.
void AllAlbumsView::probeCompanions() {
  const auto& album = _last.albumOpenStatus.album;
  const QList<ImageItem>& images = _last.loadImagesInAlbumStatus.images;
  const MediaItemView::RowSpan span = pictureList()->visibleRows();
  QList<thumbnail::CompanionProbes::Request> wanted;
  _rowOfProbe.clear();
  if (album)
    for (int row = std::max(span.first, 0); row <= span.last && row < images.size(); ++row) {
      const ImageItem& image = images.at(row);
      if (!image.url.contains(QStringLiteral(".jpeg"))) continue;
      // The version made from size and time belongs to the key, so a changed file is probed again
      // instead of reusing the old answer.
      const QString key = fileUrl(image).toString(QUrl::FullyEncoded) + QLatin1Char('|') +
                          ImageCache::versionOf(image.size, image.mtime);
      _rowOfProbe.insert(key, row);
      // An answer already known sets the badge at once and makes no request, which keeps scrolling
      // back and forth cheap.
      if (const auto known = _companions->known(key)) {
        if (*known) _withRaw.insert(image.url);
        showBadge(row);
        continue;
      }
      wanted.append({key, ScopeLinkClient::imageFileUrl(_rootUrl, album->name,
                                                        media_mirror::companionOf(image.url))});
    }
  // Set before the wanted list, so that no probe starts ahead of the thumbnails still loading.
  _companions->setHeldBack(!_thumbnails->scheduler()->isIdle());
  _companions->setWanted(wanted);
}

void AllAlbumsView::onState() {
  if (!_bloc) return;
  // `prev` and `s` are copies, and `_last` is updated before anything else. Events added further
  // down can run this method again inside; the inner run must compare with `s`, or it would see
  // the same differences and repeat the reactions.
  const AllAlbumsState prev = _last;
  const AllAlbumsState s = _bloc->state();
  _last = s;

  // Draw first; reactions that add events come last (they may run this again inside).
  const auto& unit = s.loadImagesInAlbumStatus;
  const auto& prevUnit = prev.loadImagesInAlbumStatus;
  // The covers are involved only when the albums or their cover pictures changed; a new selection
  // takes the other branch and leaves them alone.
  if (s.albums != prev.albums || s.albumCovers != prev.albumCovers) {
    const QString root = _rootUrl;
    showCovers(albumGrid(), _covers, s.albums, s.checkedAlbums, prev.albums, s.albumCovers,
               prev.albumCovers, false, [root](const AlbumItem& album, const ImageItem& image) {
                 return ScopeLinkClient::imageFileUrl(root, album.name, image.url);
               });
  } else {
    showItems(albumGrid(), s.albums, s.checkedAlbums, prev.albums, prev.checkedAlbums,
              folderRow<AlbumItem>);
  }
  showItems(pictureList(), unit.images, unit.checkedImages, prevUnit.images, prevUnit.checkedImages,
            [](const ImageItem& i) { return fileRow(i, media_texts::imageTypeText); });
  if (unit.images != prevUnit.images || s.albumOpenStatus.album != prev.albumOpenStatus.album) {
    showThumbnails(unit.images);
    // The sets are keyed by name alone, and another album may use the same names, so they are
    // emptied on a change of album. When only the list changed they stay, and the known badges
    // remain until the new answers arrive.
    if (s.albumOpenStatus.album != prev.albumOpenStatus.album) {
      _copied.clear();
      _withRaw.clear();
    }
    // Draws what is known first; the two questions after it add to this as their answers come in.
    showBadges();
    askCopied();
    probeCompanions();
  }
  showOpenLayer(s.albumOpenStatus.isOpened,
                s.albumOpenStatus.album ? s.albumOpenStatus.album->name : QString());
  // With several pictures checked, the preview shows the one checked last; with none it is
  // emptied.
  if (!unit.checkedImages.isEmpty() && s.albumOpenStatus.album)
    _preview->showPicture(unit.checkedImages.last(), fileUrl(unit.checkedImages.last()));
  else
    _preview->showPicture(std::nullopt, {});
  // Deleting, and planning the deletion of copied files, block both panes, whereas loading marks
  // only the pane that is being filled.
  const bool deleting = s.deleteAlbumStatus.status == AllAlbumsDeleteStatus::loading ||
                        s.deleteCopiedStatus.status == free_space::Status::deleting ||
                        s.deleteCopiedPlan.status == DeleteCopiedPlan::Status::planning;
  showBusy(s.status == AllAlbumsStatus::loading || deleting,
           unit.status == LoadImagesInAlbumStatus::loading || deleting);

  if (s.albumOpenStatus != prev.albumOpenStatus) {
    // Runs once per change of the open status: opening shows the back button and requests the
    // album's pictures, and closing hides the button again.
    if (s.albumOpenStatus.isOpened) {
      if (_homeImageBloc) _homeImageBloc->add(HomeImageBackVisibilityChanged{true});
      if (s.albumOpenStatus.album) _bloc->add(AllAlbumsImagesRequested{*s.albumOpenStatus.album});
    } else if (_homeImageBloc) {
      _homeImageBloc->add(HomeImageBackVisibilityChanged{false});
    }
  }
  if (s.openMenuStatus != prev.openMenuStatus && s.openMenuStatus.isOpened)
    showMenu(s.openMenuStatus);
  if (s.copyStatus != prev.copyStatus) {
    showCopyStatus(s.copyStatus);
    // Files copied just now have new records, so their badges are asked for again without waiting
    // for a reload.
    if (s.copyStatus.status == AllAlbumsCopyStatus::success) askCopied();
  }
  showDeleteCopiedStatus(s.deleteCopiedStatus, prev.deleteCopiedStatus);
  showDeleteCopiedPlan(s.deleteCopiedPlan, prev.deleteCopiedPlan,
                       [bloc = QPointer<AllAlbumsBloc>(_bloc)](const QString& dir) {
                         if (bloc) bloc->add(AllAlbumsDeleteCopiedSubmitted{{}, dir});
                       });
}

void AllAlbumsView::showMenu(const AllAlbumsOpenMenuStatus& status) {
  if (!status.target || !_bloc) return;
  // A request without a position, as one not made with the mouse may be, opens the menu at the
  // cursor.
  const QPoint at = status.position.value_or(QCursor::pos());
  QPointer<AllAlbumsBloc> bloc(_bloc);
  if (const auto* album = std::get_if<AlbumItem>(&*status.target)) {
    // Opening acts on the item under the cursor, while deleting and copying act on the whole
    // selection as it is now. The entries hold copies, so later changes of the state do not alter
    // what they do.
    const QList<AlbumItem> selected = _bloc->state().checkedAlbums;
    MediaBrowserView::showMenu(
        at, {
                openEntry([bloc, album = *album] {
                  if (bloc) bloc->add(AllAlbumsOpenStatusChanged{true, album});
                }),
                deleteEntry(selected.size(),
                            [bloc, selected] {
                              if (bloc) bloc->add(AllAlbumsDeleteSubmitted{selected});
                            }),
                deleteCopiedEntry([bloc, selected](const QString& path) {
                  if (bloc) bloc->add(AllAlbumsDeleteCopiedPlanRequested{selected, path});
                }),
            });
    return;
  }
  // Any target that is not an album must be a picture here; std::get throws on another kind, so a
  // new target type needs its own branch above.
  const ImageItem image = std::get<ImageItem>(*status.target);
  const QList<ImageItem> selected = _bloc->state().loadImagesInAlbumStatus.checkedImages;
  // Taken together with the selection, so the copy names the album these pictures came from even
  // if another one is open by the time a folder is chosen.
  const std::optional<AlbumItem> album = _bloc->state().albumOpenStatus.album;
  QPointer<AllAlbumsView> self(this);
  MediaBrowserView::showMenu(
      at, {
              openEntry([self, image] {
                if (self) self->openDetail(image);
              }),
              copyEntry(selected.size(), selected.size() == 1 ? selected.first().url : QString(),
                        [bloc, album, selected](const QString& path) {
                          if (bloc && album)
                            bloc->add(AllAlbumsCopyImagesSubmitted{*album, selected, path});
                        }),
              deleteEntry(selected.size(),
                          [bloc, selected] {
                            if (bloc) bloc->add(AllAlbumsDeleteImagesSubmitted{selected});
                          }),
          });
}

void AllAlbumsView::openDetail(const ImageItem& image) {
  if (!_navigator || !_bloc) return;
  const QList<ImageItem>& images = _bloc->state().loadImagesInAlbumStatus.images;
  // indexOf gives -1 for a picture that has left the list since the menu or click, and the detail
  // page then starts at the first one.
  ImageDetailArguments args{.index = std::max<qsizetype>(0, images.indexOf(image)),
                            .images = images,
                            .source = Source::albums,
                            .allAlbumsBloc = _bloc};
  _navigator->push(QStringLiteral("/image/detail"), QVariant::fromValue(args));
}
