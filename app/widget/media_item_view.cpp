/*
 * Shows media rows as a grid of tiles or as a plain list and turns mouse input into taps, double
 * taps and zoom steps. The model holds the rows, or asks a callback for them, and keeps check
 * marks, badges and thumbnails by row number; the delegates read all of it through roles. Because
 * of those row numbers, setting new rows clears the marks and thumbnails, which must then be set
 * again. The view swaps delegates with the mode and announces changes of the visible range through
 * a zero timer. Press, release and double click share the pressed row, the pending row and a flag
 * that swallows one release.
 */
#include "widget/media_item_view.h"

#include "widget/icons.h"
#include "widget/pointer_down_event_x.h"
#include "widget/theme.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleHints>
#include <QStyledItemDelegate>
#include <QWheelEvent>

namespace {
constexpr int kMinTileWidth = 150;
constexpr int kFolderIcon = 60;
constexpr int kMediaItemViewRowHeight = 40;
constexpr int kRowIcon = 22;
constexpr int kTileNameHeight = 18;
constexpr int kTileCaptionHeight = 16;
// Above this edge a tile's box is a dark square with the icon small in it (a picture that has no
// thumbnail yet); at most this, the icon fills it (the folder tiles).
constexpr int kPlainIconEdge = 64;

// The height adds up what paint lays out: 8 above the box, the box, a gap of 6, the name, the
// caption and 8 below. An edge of 60 gives 150 by 116, as the minimum width wins over 84; an edge
// of 200 gives 224 by 256.
QSize tileSizeFor(int edge) {
  return {std::max(kMinTileWidth, edge + 24),
          edge + 8 + 6 + kTileNameHeight + kTileCaptionHeight + 8};
}

// Draws the row's decoration (a thumbnail) centred in `box`, fitted into it; false when the row
// has none.
bool drawDecoration(QPainter* p, const QModelIndex& index, const QRectF& box) {
  const QVariant v = index.data(Qt::DecorationRole);
  if (!v.isValid()) return false;
  const QPixmap picture = v.value<QPixmap>();
  if (picture.isNull()) return false;
  // The fit also enlarges: a 300 by 200 picture in a 60 by 60 box becomes 60 by 40, centred with
  // 10 free above and below. The source rectangle below is in the pixmap's own pixels, so
  // high-density pictures are drawn whole.
  const QSizeF shown = (picture.deviceIndependentSize()).scaled(box.size(), Qt::KeepAspectRatio);
  p->drawPixmap(QRectF(box.center().x() - shown.width() / 2, box.center().y() - shown.height() / 2,
                       shown.width(), shown.height()),
                picture, QRectF(picture.rect()));
  return true;
}

// The badges of a tile, left to right along the bottom of its box: "RAW" (a RAW companion) and
// "PC" with a check (a copy on this computer).
void drawBadges(QPainter* p, int badges, const QRectF& box, const QFont& base) {
  if (badges == 0) return;
  QFont f = base;
  f.setPixelSize(10);
  f.setBold(true);
  p->setFont(f);
  const QFontMetricsF fm(f);
  double x = box.left() + 4;
  const double h = 15;
  const double y = box.bottom() - h - 4;
  // `x` is captured by reference and moved past each pill, so "PC" follows "RAW" when both are set
  // and takes the left place when it is alone.
  const auto pill = [&](const QString& text, QColor fill, QColor ink) {
    const double w = fm.horizontalAdvance(text) + 8;
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), 3, 3);
    p->fillPath(path, fill);
    p->setPen(ink);
    p->drawText(QRectF(x, y, w, h), Qt::AlignCenter, text);
    x += w + 3;
  };
  if (badges & MediaItemsModel::rawBadge) pill(QStringLiteral("RAW"), theme::kAccent, Qt::black);
  if (badges & MediaItemsModel::copiedBadge)
    pill(QStringLiteral("\u2713 PC"), QColor(0x2e, 0x7d, 0x4f), Qt::white);
}

// Tiles: the picture box (the thumbnail, else the icon) above the name and a caption; a
// selected tile has a 1-wide accent border and a light translucent fill.
class TileDelegate : public QStyledItemDelegate {
 public:
  // `edge` is kept as a pointer so that a new tile size takes effect without a new delegate. The
  // integer must outlive the delegate; the view passes its own member.
  TileDelegate(QString iconName, const int* edge, QObject* parent)
      : QStyledItemDelegate(parent), _iconName(std::move(iconName)), _edge(edge) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return tileSizeFor(*_edge);
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    const int edge = *_edge;
    // The half pixel puts the 1-wide border on pixel centres, where antialiasing leaves it sharp
    // instead of spreading it over two pixels.
    const QRectF tile = QRectF(option.rect).adjusted(4.5, 4.5, -4.5, -4.5);
    if (index.data(MediaItemsModel::CheckedRole).toBool()) {
      QPainterPath path;
      path.addRoundedRect(tile, 4, 4);
      p->fillPath(path, QColor(255, 255, 255, 38));
      p->setPen(QPen(theme::kAccent, 1));
      p->drawPath(path);
    }
    const QRectF box(tile.center().x() - edge / 2.0, tile.top() + 8, edge, edge);
    const bool plain = edge <= kPlainIconEdge;
    if (!plain) {
      QPainterPath path;
      path.addRoundedRect(box, 3, 3);
      p->fillPath(path, QColor(0, 0, 0, 110));
    }
    if (!drawDecoration(p, index, box)) {
      // A plain tile of edge 60 gets an icon of 60, while a dark box of edge 200 gets one of 80.
      const int iconEdge = plain ? edge : std::max(kRowIcon, edge * 2 / 5);
      // The icon is rendered again only when its size or the device's pixel ratio changes, for
      // example on a screen with another scale. The cache is mutable because paint is const.
      if (_icon.isNull() || _iconRatio != p->device()->devicePixelRatioF() ||
          _iconEdge != iconEdge) {
        _iconRatio = p->device()->devicePixelRatioF();
        _iconEdge = iconEdge;
        _icon = icons::pixmap(_iconName, QSize(iconEdge, iconEdge), {}, _iconRatio);
      }
      p->drawPixmap(QPointF(box.center().x() - iconEdge / 2.0, box.center().y() - iconEdge / 2.0),
                    _icon);
    }
    drawBadges(p, index.data(MediaItemsModel::BadgesRole).toInt(), box, option.font);
    p->setFont(option.font);
    p->setPen(theme::kAccent);
    const QFontMetrics fm(option.font);
    const QRectF nameRect(tile.left() + 4, box.bottom() + 6, tile.width() - 8, kTileNameHeight);
    const QString name = index.data(Qt::DisplayRole).toString();
    // Elided in the middle, so both the start of a long name and its file extension stay readable.
    p->drawText(nameRect, Qt::AlignHCenter | Qt::AlignTop,
                fm.elidedText(name, Qt::ElideMiddle, int(nameRect.width())));
    const QString caption = index.data(MediaItemsModel::CaptionRole).toString();
    if (!caption.isEmpty()) {
      QFont small = option.font;
      small.setPixelSize(11);
      p->setFont(small);
      QColor dim = theme::kAccent;
      dim.setAlphaF(0.7f);
      p->setPen(dim);
      const QRectF captionRect(nameRect.left(), nameRect.bottom(), nameRect.width(),
                               kTileCaptionHeight);
      p->drawText(
          captionRect, Qt::AlignHCenter | Qt::AlignTop,
          QFontMetrics(small).elidedText(caption, Qt::ElideRight, int(captionRect.width())));
    }
    p->restore();
  }

 private:
  QString _iconName;
  const int* _edge;
  mutable QPixmap _icon;
  mutable qreal _iconRatio = 0;
  mutable int _iconEdge = 0;
};

// Picture and video rows: icon, name (two shares), type, size, time (one share each), 13 px in
// the accent colour; a selected row has the accent at 20 % behind it; thin accent dividers.
class RowDelegate : public QStyledItemDelegate {
 public:
  RowDelegate(QString iconName, QObject* parent)
      : QStyledItemDelegate(parent), _iconName(std::move(iconName)) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    // The width is only nominal: paint takes its columns from the rectangle it is given.
    return {200, kMediaItemViewRowHeight};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    p->save();
    const QRect r = option.rect;
    if (index.data(MediaItemsModel::CheckedRole).toBool()) {
      QColor fill = theme::kAccent;
      fill.setAlphaF(0.2f);
      p->fillRect(r, fill);
    }
    QColor divider = theme::kAccent;
    divider.setAlphaF(0.35f);
    // QRect::bottom() is the last pixel line inside the row, so the divider does not run into the
    // next row. It is drawn after the fill, which would otherwise tint it.
    p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), divider);
    if (_icon.isNull() || _iconRatio != p->device()->devicePixelRatioF()) {
      _iconRatio = p->device()->devicePixelRatioF();
      _icon = icons::pixmap(_iconName, QSize(kRowIcon, kRowIcon), {}, _iconRatio);
    }
    const QPointF iconAt(r.left() + 10, r.top() + (r.height() - kRowIcon) / 2.0);
    if (!drawDecoration(p, index, QRectF(iconAt, QSizeF(kRowIcon, kRowIcon))))
      p->drawPixmap(iconAt, _icon);
    QFont f = option.font;
    f.setPixelSize(13);
    p->setFont(f);
    p->setPen(theme::kAccent);
    const QFontMetrics fm(f);
    const int left = r.left() + 10 + kRowIcon + 10;
    // The space right of the icon is split into five shares, two of them for the name. A row from
    // 0 to 542 has its text start at 42 and a share of 100, so the columns start at 42, 242, 342
    // and 442.
    const double share = (r.right() - left) / 5.0;
    const QString texts[4] = {index.data(Qt::DisplayRole).toString(),
                              index.data(MediaItemsModel::TypeRole).toString(),
                              index.data(MediaItemsModel::SizeRole).toString(),
                              index.data(MediaItemsModel::TimeRole).toString()};
    double x = left;
    for (int c = 0; c < 4; ++c) {
      const double w = c == 0 ? 2 * share : share;
      // The 8 taken off the width keeps a gap between columns, and the text is elided to the
      // reduced width.
      const QRect cell(int(x), r.top(), int(w) - 8, r.height());
      p->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter,
                  fm.elidedText(texts[c], Qt::ElideMiddle, cell.width()));
      x += w;
    }
    p->restore();
  }

 private:
  QString _iconName;
  mutable QPixmap _icon;
  mutable qreal _iconRatio = 0;
};
}  // namespace

int MediaItemsModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: a valid parent is itself a row, and rows have no children.
  return parent.isValid() ? 0 : _count;
}

// With a callback, the last row made is kept, because painting asks for several roles of one row
// in turn: name, type, size and time then cost one call instead of four. Rows out of range give an
// empty row.
MediaRow MediaItemsModel::row(int row) const {
  if (row < 0 || row >= _count) return {};
  if (!_source) return row < _rows.size() ? _rows.at(row) : MediaRow{};
  if (row != _madeRow) {
    _made = _source(row);
    _madeRow = row;
  }
  return _made;
}

QVariant MediaItemsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= _count) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return row(index.row()).name;
    case Qt::AccessibleTextRole: {
      const MediaRow r = row(index.row());
      QStringList parts{r.name};
      // Empty fields are skipped, so no stray commas are read out: a row with only a name and a
      // size, checked and with a RAW, reads "name, size, with RAW, selected".
      for (const QString& t : {r.caption, r.type, r.size, r.time})
        if (!t.isEmpty()) parts << t;
      const int marks = badges(index.row());
      if (marks & rawBadge) parts << QStringLiteral("with RAW");
      if (marks & copiedBadge) parts << QStringLiteral("copied to this PC");
      if (isChecked(index.row())) parts << QStringLiteral("selected");
      return parts.join(QStringLiteral(", "));
    }
    case Qt::DecorationRole: {
      const auto it = _decorations.constFind(index.row());
      return it == _decorations.cend() ? QVariant() : QVariant(*it);
    }
    case Qt::AccessibleDescriptionRole:
      // The description exists only while the row has a thumbnail, which is why the methods that
      // change decorations report this role as well.
      return _decorations.contains(index.row()) ? row(index.row()).name : QVariant();
    case CheckedRole:
      return isChecked(index.row());
    case TypeRole:
      return row(index.row()).type;
    case SizeRole:
      return row(index.row()).size;
    case TimeRole:
      return row(index.row()).time;
    case CaptionRole:
      return row(index.row()).caption;
    case BadgesRole:
      return badges(index.row());
    default:
      return {};
  }
}

void MediaItemsModel::setRows(QList<MediaRow> rows) {
  beginResetModel();
  // Taken before the move, which leaves `rows` without its contents.
  _count = int(rows.size());
  _rows = std::move(rows);
  _source = nullptr;
  _madeRow = -1;
  _decorations.clear();
  _badges.clear();
  _checked.assign(size_t(_count), false);
  endResetModel();
}

// A negative count is treated as zero. An empty callback is accepted too, but then row() falls
// back to the cleared list and each row is blank.
void MediaItemsModel::setRows(int count, RowSource source) {
  beginResetModel();
  _count = std::max(count, 0);
  _rows.clear();
  _source = std::move(source);
  // Forgets the row made by the previous callback; otherwise row() could return it for the same
  // number in the new list.
  _madeRow = -1;
  _made = {};
  _decorations.clear();
  _badges.clear();
  _checked.assign(size_t(_count), false);
  endResetModel();
}

// The list is cut or padded with false to the row count, so a short list unchecks the rest. One
// signal spans the first to the last change: changes at rows 2 and 7 report 2 to 7, and an
// unchanged list reports nothing.
void MediaItemsModel::setChecked(std::vector<bool> checked) {
  checked.resize(size_t(_count), false);
  int first = -1;
  int last = -1;
  for (size_t i = 0; i < checked.size(); ++i) {
    if (checked[i] == _checked[i]) continue;
    if (first < 0) first = int(i);
    last = int(i);
  }
  _checked = std::move(checked);
  if (first >= 0)
    Q_EMIT dataChanged(index(first), index(last), {CheckedRole, Qt::AccessibleTextRole});
}

void MediaItemsModel::setDecoration(int row, const QPixmap& picture) {
  if (row < 0 || row >= _count) return;
  _decorations.insert(row, picture);
  Q_EMIT dataChanged(index(row), index(row), {Qt::DecorationRole, Qt::AccessibleDescriptionRole});
}

void MediaItemsModel::setCaption(int row, const QString& caption, bool dropDecoration) {
  // Only rows held in the list can be edited; with a callback, the caption comes from the callback
  // and this call does nothing.
  if (_source || row < 0 || row >= _rows.size()) return;
  // The removal runs only if asked for, and its result matters: an unchanged caption must still
  // signal when a thumbnail was dropped.
  const bool dropped = dropDecoration && _decorations.remove(row) > 0;
  if (_rows[row].caption == caption && !dropped) return;
  _rows[row].caption = caption;
  Q_EMIT dataChanged(
      index(row), index(row),
      {CaptionRole, Qt::AccessibleTextRole, Qt::DecorationRole, Qt::AccessibleDescriptionRole});
}

void MediaItemsModel::clearDecorations() {
  if (_decorations.isEmpty()) return;
  _decorations.clear();
  if (_count > 0)
    Q_EMIT dataChanged(index(0), index(_count - 1),
                       {Qt::DecorationRole, Qt::AccessibleDescriptionRole});
}

// Both bounds are kept: 10 and 20 leave the decorations of eleven rows.
void MediaItemsModel::dropDecorationsOutside(int first, int last) {
  // Rows out of view are drawn from data() when they come back: no change signal is needed.
  for (auto it = _decorations.begin(); it != _decorations.end();)
    it = it.key() < first || it.key() > last ? _decorations.erase(it) : std::next(it);
}

void MediaItemsModel::setBadges(int row, int badges) {
  // `this->` is needed because the parameter hides the method of the same name. Zero is stored as
  // no entry, so the container holds marked rows only.
  if (row < 0 || row >= _count || this->badges(row) == badges) return;
  if (badges == 0)
    _badges.remove(row);
  else
    _badges.insert(row, badges);
  Q_EMIT dataChanged(index(row), index(row), {BadgesRole, Qt::AccessibleTextRole});
}

MediaItemView::MediaItemView(Mode mode, const QString& iconName, QWidget* parent)
    : QListView(parent),
      _mode(mode),
      _iconName(iconName),
      _tileEdge(kFolderIcon),
      _model(new MediaItemsModel(this)) {
  setModel(_model);
  setFocusPolicy(Qt::NoFocus);
  // What counts as selected is the model's checked state, set from outside, so Qt's own selection
  // stays off.
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Lets the view measure one item for all. It holds because both delegates return a size that
  // does not depend on the row.
  setUniformItemSizes(true);
  setMouseTracking(false);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  applyMode();
  QPalette pal = palette();
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::Text, theme::kAccent);
  setPalette(pal);
  viewport()->setAutoFillBackground(false);
  _pendingTap.setSingleShot(true);
  connect(&_pendingTap, &QTimer::timeout, this, [this] {
    const int row = _pendingRow;
    // Cleared before the signal, so a slot that causes further clicks or new rows does not meet a
    // tap already delivered.
    _pendingRow = -1;
    if (row >= 0) Q_EMIT tapped(row, _pendingModifiers);
  });
  // Scrolls, resizes and new rows come in bursts: the owner hears of them once per turn.
  _visibleRowsTimer.setSingleShot(true);
  _visibleRowsTimer.setInterval(0);
  connect(&_visibleRowsTimer, &QTimer::timeout, this, &MediaItemView::visibleRowsChanged);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    // 1 means towards later rows and -1 towards earlier ones; an unchanged value keeps the last
    // direction.
    if (value != _lastScroll) _scrollDirection = value > _lastScroll ? 1 : -1;
    _lastScroll = value;
    noteVisibleRows();
  });
  connect(_model, &QAbstractItemModel::modelReset, this, [this] {
    _scrollDirection = 1;
    noteVisibleRows();
  });
}

void MediaItemView::applyMode() {
  QAbstractItemDelegate* old = itemDelegate();
  if (_mode == Mode::grid) {
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setGridSize(tileSizeFor(_tileEdge));
    setSpacing(0);
    setItemDelegate(new TileDelegate(_iconName, &_tileEdge, this));
  } else {
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setWrapping(false);
    // An invalid grid size switches the grid off, so rows take their height from the delegate's
    // size hint again.
    setGridSize(QSize());
    setItemDelegate(new RowDelegate(_iconName, this));
  }
  // setItemDelegate does not delete the delegate it replaces, so without this each switch of mode
  // would leave one behind until the view goes. Deleting later lets an event still using it
  // finish.
  if (old && old->parent() == this) old->deleteLater();
  noteVisibleRows();
}

void MediaItemView::setMode(Mode mode) {
  if (mode == _mode) return;
  _mode = mode;
  applyMode();
}

void MediaItemView::setTileEdge(int edge) {
  if (edge == _tileEdge || edge <= 0) return;
  _tileEdge = edge;
  // In list mode the edge is only stored; applyMode uses it at the next switch to the grid.
  if (_mode != Mode::grid) return;
  setGridSize(tileSizeFor(_tileEdge));
  // Uniform item sizes are cached by the view: a new size needs a new layout.
  scheduleDelayedItemsLayout();
  noteVisibleRows();
}

QSize MediaItemView::cellSize() const {
  return _mode == Mode::grid ? tileSizeFor(_tileEdge) : QSize(1, kMediaItemViewRowHeight);
}

int MediaItemView::itemsPerLine() const {
  // A viewport 700 wide with tiles of 150 holds 4; one narrower than a tile still counts as 1, so
  // callers can divide or multiply by it.
  return _mode == Mode::grid ? std::max(1, viewport()->width() / cellSize().width()) : 1;
}

void MediaItemView::wheelEvent(QWheelEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier)) {
    QListView::wheelEvent(event);
    return;
  }
  // Ctrl+wheel zooms; a high-resolution wheel adds up to whole notches.
  _wheelRest += event->angleDelta().y();
  const int steps = _wheelRest / 120;
  _wheelRest -= steps * 120;
  if (steps != 0) Q_EMIT zoomRequested(steps);
  event->accept();
}

void MediaItemView::noteVisibleRows() {
  _visibleRowsTimer.start();
}

void MediaItemView::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  noteVisibleRows();
}

void MediaItemView::showEvent(QShowEvent* event) {
  QListView::showEvent(event);
  noteVisibleRows();
}

void MediaItemView::hideEvent(QHideEvent* event) {
  QListView::hideEvent(event);
  // A hidden view has an empty span, so the owner also hears when nothing is in view any more.
  noteVisibleRows();
}

QSize MediaItemView::decorationSize() const {
  return _mode == Mode::grid ? QSize(_tileEdge, _tileEdge) : QSize(kRowIcon, kRowIcon);
}

// Returns the default span when there are no rows, the view is hidden or no item is found.
// Otherwise both ends are row numbers inside the model, and the last is never before the first.
MediaItemView::RowSpan MediaItemView::visibleRows() const {
  const int count = _model->rowCount();
  if (count == 0 || !isVisible()) return {};
  const QRect area = viewport()->rect();
  // Rows are of one size and laid out in order: the first and the last in view are found at the
  // corners. A grid's last line may hold fewer tiles: then the line's first tile is found at the
  // left, and the line runs on from it (to the last row at most).
  QModelIndex first = indexAt(area.topLeft());
  // The corner itself may hit no item, so the left side is probed downwards every 4 pixels.
  for (int y = area.top(); !first.isValid() && y <= area.bottom(); y += 4)
    first = indexAt(QPoint(area.left() + 5, y));
  if (!first.isValid()) return {};
  int last = -1;
  if (const QModelIndex corner = indexAt(QPoint(area.right() - 1, area.bottom() - 1));
      corner.isValid()) {
    last = corner.row();
  } else if (const QModelIndex start = indexAt(QPoint(area.left() + 5, area.bottom() - 1));
             start.isValid()) {
    // With 10 rows, 4 to a line and a last line starting at row 8, this gives min(9, 11), so row
    // 9.
    last = std::min(count - 1, start.row() + itemsPerLine() - 1);
  } else {
    // Nothing lies at the bottom edge, so the rows end above it and the last row is in view.
    last = count - 1;
  }
  return {first.row(), std::max(last, first.row())};
}

int MediaItemView::rowsPerScreen() const {
  const QSize cell = cellSize();
  // Lines are rounded up so that a partly visible one counts: a height of 300 with cells of 116
  // gives 3 lines, or 12 rows at 4 to a line.
  return itemsPerLine() * std::max(1, (viewport()->height() + cell.height() - 1) / cell.height());
}

QRect MediaItemView::itemRect(int row) const {
  return visualRect(_model->index(row));
}

// -1 stands for the empty background. The mouse handlers rely on it and use -2 for "no press".
int MediaItemView::rowAt(QPoint viewportPos) const {
  const QModelIndex index = indexAt(viewportPos);
  return index.isValid() ? index.row() : -1;
}

void MediaItemView::mousePressEvent(QMouseEvent* event) {
  event->accept();
  const int row = rowAt(event->position().toPoint());
  // A right click is reported on the press and leaves the state of a left click alone.
  if (isRightMouseClick(*event)) {
    Q_EMIT pressedWith(event->modifiers());
    if (row >= 0) Q_EMIT rightPressed(row, event->globalPosition().toPoint());
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  Q_EMIT pressedWith(event->modifiers());
  _pressedRow = row;
  // Kept from the press, because the tap may be sent only after the double-click interval, when
  // the keys may be up again.
  _pressedModifiers = event->modifiers();
  _swallowRelease = false;
}

void MediaItemView::mouseMoveEvent(QMouseEvent* event) {
  // No rubber band, no drag: the galleries select by clicks only.
  event->accept();
}

void MediaItemView::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  // Resetting to -2 makes a release without its own press count for nothing, while -1 still means
  // a press on the background.
  const int pressed = std::exchange(_pressedRow, -2);
  // The flag comes first in the condition so that it is cleared on each left release, whatever the
  // pressed row is.
  if (std::exchange(_swallowRelease, false) || pressed == -2) return;
  const int row = rowAt(event->position().toPoint());
  if (row != pressed) return;  // dragged off the item: no tap
  if (row < 0) {
    if (_pendingTap.isActive()) {
      _pendingTap.stop();
      // A tap still waiting is sent before the background tap, so the owner sees the clicks in the
      // order they were made.
      if (_pendingRow >= 0) Q_EMIT tapped(std::exchange(_pendingRow, -1), _pendingModifiers);
    }
    Q_EMIT backgroundTapped();
    return;
  }
  if (_pendingTap.isActive() && _pendingRow != row) {
    // A click on another item: the first one was a tap.
    _pendingTap.stop();
    Q_EMIT tapped(std::exchange(_pendingRow, -1), _pendingModifiers);
  }
  // The tap is held back until the double-click interval has passed. A second click on the same
  // item in that time sends only doubleTapped, so one gesture never causes both.
  _pendingRow = row;
  _pendingModifiers = _pressedModifiers;
  _pendingTap.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void MediaItemView::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  const int row = rowAt(event->position().toPoint());
  // Qt delivers the second press of a quick pair as a double click instead of a press. If the pair
  // hit different items, the press state must be stored here, or the following release would be
  // ignored.
  if (!_pendingTap.isActive() || row < 0 || row != _pendingRow) {
    // Not a double click on one item: treat it as the press of a new click.
    _pressedRow = row;
    _pressedModifiers = event->modifiers();
    return;
  }
  _pendingTap.stop();
  _pendingRow = -1;
  // The release that ends the double click is still to come and must not start a new tap.
  _swallowRelease = true;
  Q_EMIT doubleTapped(row);
}
