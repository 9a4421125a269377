#pragma once

#include "media/model/folder_cover.h"
#include "media/view/row_thumbnails.h"
#include "transfer/delete_copied_plan.h"
#include "transfer/free_space.h"
#include "util/event_bus.h"
#include "util/media_texts.h"
#include "util/selection_rule.h"
#include "widget/context_menu_helper.h"
#include "widget/media_actions.h"
#include "widget/media_item_view.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <vector>

class LoadingVeil;
class QHBoxLayout;
class QLabel;
class QSlider;
class QStackedWidget;
class TapIcon;

// What the album browser and the video browser share: the folder grid with its loading cover,
// the open folder's title and its files (a grid of thumbnails, zoomed by Ctrl+wheel, Ctrl+plus/
// minus and a slider, or a list) with theirs (and room for a panel at its right), the keys (Ctrl,
// Shift, Ctrl+A, Delete, Enter, the arrows; the held keys again when the home tab comes back), taps
// on empty space, the Back and refresh pulses of the header bar, the tab reset after all data is
// deleted, the context menu entries with the delete confirmation and the folder picker, and the
// copy-progress reactions. A browser turns the hooks into its own state machine's events and
// draws its states through the helpers.
class MediaBrowserView : public QWidget {
  Q_OBJECT
 public:
  enum class Pane { grid, list };

  // The names of a browser's parts (object names are for tests, accessible names for screen
  // readers) and its looks.
  struct Looks {
    QString viewName;
    QString accessibleName;  // of the browser and its grid
    QString gridLayerName;
    QString gridName;
    QString openLayerName;
    QString titleName;
    QString listName;
    QString listAccessibleName;
    QString fileIcon;
    // A browser whose list names itself after the open folder ("<list> of <folder>").
    bool listNamedAfterFolder = false;
    // The layers darken the background picture a little.
    bool dimmed = false;
    // Space right of the list (none where a panel follows it).
    int listRightMargin = 0;
  };

  ~MediaBrowserView() override;

  MediaItemView* grid() const { return _grid; }
  MediaItemView* list() const { return _list; }
  LoadingVeil* gridCover() const { return _gridCover; }
  LoadingVeil* listCover() const { return _listCover; }
  CopyProgressPresenter* copyProgress() const { return _copy; }
  bool isOpenLayerShown() const;
  // The open folder's files as a grid or a list, the grid's thumbnail edge and its controls.
  void setFilesMode(MediaItemView::Mode mode);
  int fileTileEdge() const { return _fileEdge; }
  void setFileTileEdge(int edge);
  QSlider* tileSizeSlider() const { return _tileSlider; }
  TapIcon* viewModeButton() const { return _modeButton; }

 protected:
  MediaBrowserView(const Looks& looks, QWidget* parent);
  // The folder picker's purpose for `action` in this browser (pictures or videos).
  FolderPicker::Purpose folderPurpose(const QString& action) const;

  // The hooks: pointer input on the grid or the list (rows are the shown items), the held keys
  // (`onlyIfChanged`: a mouse press that may repeat what the machine knows), Ctrl+A, the header
  // bar's pulses, all data deleted elsewhere, and the copy dialog's cancel button.
  virtual void tapped(Pane pane, int row) = 0;
  virtual void doubleTapped(Pane pane, int row) = 0;
  virtual void rightPressed(Pane pane, int row, QPoint globalPosition) = 0;
  virtual void emptyTapped(Pane pane) = 0;
  virtual void keysChanged(bool ctrl, bool shift, bool onlyIfChanged) = 0;
  virtual void selectAllPressed() = 0;
  virtual void backPulsed() = 0;
  virtual void refreshPulsed() = 0;
  virtual void allDataDeleted() = 0;
  virtual void cancelCopyPressed() = 0;
  // Escape while copied files are being deleted stops the deletion before its next delete.
  virtual bool deletingCopied() const = 0;
  virtual void cancelDeleteCopiedPressed() = 0;
  // Enter (open the selection), Delete (ask to delete it), and an arrow that makes `row` of the
  // pane the only selected item; currentRow is the item selected last (−1: none).
  virtual void openPressed() = 0;
  virtual void deletePressed() = 0;
  virtual void arrowSelect(Pane pane, int row) = 0;
  virtual int currentRow(Pane pane) const = 0;

  // Runs `select` with no modifier held as far as the machine knows, then the held keys again
  // (an arrow selects like a plain click whatever is held).
  void withPlainKeys(const std::function<void()>& select);

  // A panel right of the list in the open layer.
  void addSidePanel(QWidget* panel);

  // Draws `all` with the `checked` ones in `view`, each as `toRow(item)` makes it; only what
  // changed since `before`/`checkedBefore` is drawn again.
  template <class Item, class ToRow>
  static void showItems(MediaItemView* view, const QList<Item>& all, const QList<Item>& checked,
                        const QList<Item>& before, const QList<Item>& checkedBefore, ToRow toRow);
  // An album or folder tile: its name.
  template <class Folder>
  static MediaRow folderRow(const Folder& folder) {
    return MediaRow{.name = folder.name};
  }
  // The album or folder tiles with their counts (as far as known), keeping the selection;
  // `thumbnails` gets each tile's newest file (`urlOf` its address) for its picture. With the
  // same folders as `before`, only the tiles whose cover changed are drawn again.
  template <class Folder, class File, class UrlOf>
  static void showCovers(MediaItemView* view, RowThumbnails* thumbnails, const QList<Folder>& all,
                         const QList<Folder>& checked, const QList<Folder>& before,
                         const QHash<QString, FolderCover<File>>& covers,
                         const QHash<QString, FolderCover<File>>& coversBefore, bool videos,
                         UrlOf urlOf);
  // A picture or video row: name, type (from `typeText`), size, time.
  template <class File>
  static MediaRow fileRow(const File& file, QString (*typeText)(const QString&)) {
    return MediaRow{.name = file.url,
                    .type = typeText(file.url),
                    .size = media_texts::sizeText(file.size),
                    .time = file.mtime};
  }
  // The grid, or the open layer titled `title`.
  void showOpenLayer(bool opened, const QString& title);
  // The loading covers over the grid and the list.
  void showBusy(bool gridBusy, bool listBusy);
  // The copy-progress reactions to a copy status (start, copying, failure, success).
  template <class Unit>
  void showCopyStatus(const Unit& copy,
                      const QString& startTitle = QStringLiteral("In preparation, please wait..."));
  // The header bar's Back and refresh states: a change to "tap" is a pulse.
  void takePulses(bool back, bool refresh);

  // A right press on `item`: selects it (by `Selected{item}`) unless `selected` holds it, then
  // asks `bloc` for the menu at `at` (by `MenuChanged{{true, at, item}}`). True when that is the
  // menu already asked for: no new state comes, so the caller shows it again itself.
  template <class Selected, class MenuChanged, class B, class Item>
  static bool requestMenu(B& bloc, const QList<Item>& selected, const Item& item, QPoint at);

  // The context menu at `at` with `entries` (it replaces any menu shown).
  static void showMenu(QPoint at, const QList<ContextMenuItem>& entries);
  // "Open": closes the menu, then `open`.
  ContextMenuItem openEntry(std::function<void()> open);
  // "Copy …": closes the menu, asks for a folder, then `copyTo(path)`.
  ContextMenuItem copyEntry(qsizetype count, const QString& singleName,
                            std::function<void(const QString& path)> copyTo);
  // "Delete copied files from the telescope": closes the menu, asks for the folder that holds
  // the copies, then `onChosen(path)` (which plans the deletion).
  ContextMenuItem deleteCopiedEntry(std::function<void(const QString& path)> onChosen);
  // The reactions to a deletion of copied files: the report at its end.
  template <class Unit>
  void showDeleteCopiedStatus(const Unit& now, const Unit& before);
  // Once planned: the question with what goes and what stays (or the notice that nothing
  // would), then `onDelete(dir)`.
  void showDeleteCopiedPlan(const DeleteCopiedPlan& now, const DeleteCopiedPlan& before,
                            std::function<void(const QString& dir)> onDelete);
  // "Delete": closes the menu, asks to confirm deleting `count` items, then `onConfirmed`.
  ContextMenuItem deleteEntry(qsizetype count, std::function<void()> onConfirmed);

  template <class Item>
  static const Item* itemAt(const QList<Item>& items, int row) {
    return row >= 0 && row < items.size() ? &items[row] : nullptr;
  }

  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void handleKey(QKeyEvent* event, bool press);
  // The keys held now, remembered and passed on to keysChanged.
  void keysHeld(bool ctrl, bool shift, bool onlyIfChanged);
  // Takes the focus and the keys held now.
  void onShown();
  void connectView(MediaItemView* view, Pane pane);
  // An arrow: true when it moved the selection.
  bool moveSelection(int dx, int dy);
  void zoomFiles(int steps);

  bool _listNamedAfterFolder;
  QString _listAccessibleName;
  bool _lastBackTap = false;
  bool _lastRefreshTap = false;
  bool _ctrlHeld = false;
  bool _shiftHeld = false;

  QStackedWidget* _layers;
  QWidget* _gridLayer;
  MediaItemView* _grid;
  LoadingVeil* _gridCover;
  QWidget* _openLayer;
  QHBoxLayout* _openRow;
  QLabel* _title;
  MediaItemView* _list;
  int _fileEdge;
  TapIcon* _zoomOut;
  QSlider* _tileSlider;
  TapIcon* _zoomIn;
  TapIcon* _modeButton;
  LoadingVeil* _listCover;
  CopyProgressPresenter* _copy;
  EventSubscription _allDataDeleted;
};

template <class Item, class ToRow>
void MediaBrowserView::showItems(MediaItemView* view, const QList<Item>& all,
                                 const QList<Item>& checked, const QList<Item>& before,
                                 const QList<Item>& checkedBefore, ToRow toRow) {
  // The column texts of a row are made when it is drawn (an album may hold 10,000 pictures).
  if (all != before)
    view->items()->setRows(int(all.size()), [all, toRow](int r) { return toRow(all.at(r)); });
  if (all != before || checked != checkedBefore)
    view->items()->setChecked(selectedFlags(all, checked));
}

template <class Folder, class File, class UrlOf>
void MediaBrowserView::showCovers(MediaItemView* view, RowThumbnails* thumbnails,
                                  const QList<Folder>& all, const QList<Folder>& checked,
                                  const QList<Folder>& before,
                                  const QHash<QString, FolderCover<File>>& covers,
                                  const QHash<QString, FolderCover<File>>& coversBefore,
                                  bool videos, UrlOf urlOf) {
  const auto captionOf = [&covers, videos](const Folder& folder) {
    const auto it = covers.constFind(folder.name);
    return it == covers.cend() ? QString() : media_texts::countText(it->count, videos);
  };
  if (all == before && view->items()->rowCount() == all.size()) {
    for (int row = 0; row < all.size(); ++row) {
      const QString& name = all.at(row).name;
      const auto was = coversBefore.constFind(name);
      const auto now = covers.constFind(name);
      const bool newestChanged = (was == coversBefore.cend()) != (now == covers.cend()) ||
                                 (now != covers.cend() && was->newest != now->newest);
      view->items()->setCaption(row, captionOf(all.at(row)), newestChanged);
    }
  } else {
    QList<MediaRow> rows;
    rows.reserve(all.size());
    for (const Folder& folder : all)
      rows.append(MediaRow{.name = folder.name, .caption = captionOf(folder)});
    view->items()->setRows(std::move(rows));
  }
  view->items()->setChecked(selectedFlags(all, checked));
  thumbnails->setSource(
      int(all.size()), [all, covers, urlOf](int row) -> std::optional<thumbnail::ThumbnailRequest> {
        const auto it = covers.constFind(all.at(row).name);
        if (it == covers.cend() || !it->newest) return std::nullopt;
        const QUrl url = urlOf(all.at(row), *it->newest);
        if (url.isEmpty()) return std::nullopt;
        return thumbnail::ThumbnailRequest{{url.toString(QUrl::FullyEncoded), it->newest->size,
                                            thumbnail::listingTimeSeconds(it->newest->mtime)},
                                           url};
      });
}

template <class Unit>
void MediaBrowserView::showCopyStatus(const Unit& copy, const QString& startTitle) {
  using Status = decltype(Unit::status);
  switch (copy.status) {
    case Status::start:
      _copy->start(startTitle);
      break;
    case Status::copying:
      _copy->copying(QStringLiteral("Exporting ") + copy.fileName, copy.current, copy.total);
      break;
    case Status::failure:
      _copy->failure(copy.message, QStringLiteral("Copy files failure, try again later!"), false);
      break;
    case Status::success:
      _copy->success(copy.message, copy.failures, copy.totals);
      break;
    case Status::initial:
      break;
  }
}

template <class Unit>
void MediaBrowserView::showDeleteCopiedStatus(const Unit& now, const Unit& before) {
  if (now == before || now.status != free_space::Status::done) return;
  showDeleteCopiedReport(this, now.result.summaryText(), free_space::reportLines(now.result));
}

template <class Selected, class MenuChanged, class B, class Item>
bool MediaBrowserView::requestMenu(B& bloc, const QList<Item>& selected, const Item& item,
                                   QPoint at) {
  if (!selected.contains(item)) bloc.add(Selected{item});
  const decltype(MenuChanged::menuStatus) status{true, at, item};
  const bool same = bloc.state().openMenuStatus == status;
  bloc.add(MenuChanged{status});
  return same;
}
