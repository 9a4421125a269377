#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QPixmap>
#include <QTimer>

#include <functional>
#include <vector>

// One item of a picture or video gallery as drawn: its name and the three column texts.
struct MediaRow {
  QString name;
  QString type;
  QString size;
  QString time;
  QString caption;  // a second line under the name of a tile ("12 pictures")
};

// The items of one gallery (albums, folders, pictures, videos) with their selected flags. A
// change of the selection signals only the rows whose flag changed, so selecting in a list of
// thousands repaints what is visible and nothing else.
class MediaItemsModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role {
    CheckedRole = Qt::UserRole + 1,
    TypeRole,
    SizeRole,
    TimeRole,
    CaptionRole,
    BadgesRole
  };
  // Small marks drawn on a tile (and named in the row's accessible text).
  enum Badge { rawBadge = 1, copiedBadge = 2 };
  // Qt::DecorationRole: the row's picture (a thumbnail) set by the view's owner, drawn where the
  // icon is; none until set, and none after setRows. A row with a picture describes it by the
  // row's name (Qt::AccessibleDescriptionRole).

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  void setRows(QList<MediaRow> rows);
  // `count` rows whose texts `source` makes when a row is asked for: a gallery of thousands
  // is shown at once, and only the rows drawn are formatted. `source` must stay valid until the
  // next setRows.
  using RowSource = std::function<MediaRow(int row)>;
  void setRows(int count, RowSource source);
  // The texts of one row.
  MediaRow row(int row) const;
  // Replaces the caption of one row given whole (setRows with a list); its picture goes when
  // `dropDecoration` (it shows something else now).
  void setCaption(int row, const QString& caption, bool dropDecoration);
  // One flag per row (missing flags count as false).
  void setChecked(std::vector<bool> checked);
  bool isChecked(int row) const {
    return row >= 0 && size_t(row) < _checked.size() && _checked[size_t(row)];
  }
  // The picture drawn in place of the icon of `row` (already at the size drawn).
  void setDecoration(int row, const QPixmap& picture);
  bool hasDecoration(int row) const { return _decorations.contains(row); }
  // Forgets every decoration (a larger size needs them made again).
  void clearDecorations();
  // Forgets the decorations of rows outside first..last (far from view: memory stays bounded).
  void dropDecorationsOutside(int first, int last);
  int decorationCount() const { return int(_decorations.size()); }
  // The badges of `row` (Badge flags); none until set, and none after setRows.
  void setBadges(int row, int badges);
  int badges(int row) const { return _badges.value(row, 0); }

 private:
  int _count = 0;
  QList<MediaRow> _rows;  // when given whole
  RowSource _source;      // when made on demand
  // The last row made by `_source` (a row is drawn from several roles in a row).
  mutable int _madeRow = -1;
  mutable MediaRow _made;
  std::vector<bool> _checked;
  QHash<int, QPixmap> _decorations;
  QHash<int, int> _badges;
};

// A gallery view of MediaItemsModel: a grid of tiles (the thumbnail or the icon in a square box,
// the name and a caption under it, badges on the box) or a list of rows (icon, name, type, size,
// time). The grid's box edge can change (zoom); Ctrl+wheel asks for it (zoomRequested). It reports
// a tap, with the modifiers held at its press, only once the double-click interval has passed
// without a second click, a double click as a double tap alone, a right press on an item at once,
// and a tap on empty space. It never takes the keyboard focus: the page owning it handles the keys.
class MediaItemView : public QListView {
  Q_OBJECT
 public:
  enum class Mode { grid, list };

  MediaItemView(Mode mode, const QString& iconName, QWidget* parent = nullptr);

  Mode mode() const { return _mode; }
  // Grid or list, keeping the rows, their flags and decorations.
  void setMode(Mode mode);
  // The edge of a tile's picture box in the grid.
  int tileEdge() const { return _tileEdge; }
  void setTileEdge(int edge);
  // How many tiles fit on a line of the grid now (1 for the list).
  int itemsPerLine() const;
  MediaItemsModel* items() const { return _model; }
  // The area of a row in viewport coordinates (tests click there).
  QRect itemRect(int row) const;
  // The size of the icon box of a row or tile in device-independent pixels: a decoration is
  // drawn fitted into it.
  QSize decorationSize() const;
  // The rows at least partly in view (first > last when none), and the direction of the last
  // scroll (+1 down, -1 up).
  struct RowSpan {
    int first = 0;
    int last = -1;
  };
  RowSpan visibleRows() const;
  int scrollDirection() const { return _scrollDirection; }
  // How many rows fill one screen.
  int rowsPerScreen() const;

 Q_SIGNALS:
  // `modifiers`: those held at the press of the click (a tap is reported late, when they may be
  // up again).
  void tapped(int row, Qt::KeyboardModifiers modifiers);
  void doubleTapped(int row);
  void rightPressed(int row, QPoint globalPosition);
  void backgroundTapped();
  // The modifiers held at a press, before it is reported.
  void pressedWith(Qt::KeyboardModifiers modifiers);
  // The rows in view changed (scroll, resize, new rows), reported once per turn of the event
  // loop.
  void visibleRowsChanged();
  // Ctrl+wheel: `steps` notches up (+) or down (−).
  void zoomRequested(int steps);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void noteVisibleRows();
  void applyMode();
  QSize cellSize() const;

  int rowAt(QPoint viewportPos) const;

  Mode _mode;
  QString _iconName;
  int _tileEdge;
  int _wheelRest = 0;  // a high-resolution wheel's part of a notch
  MediaItemsModel* _model;
  QTimer _pendingTap;
  int _pendingRow = -1;
  Qt::KeyboardModifiers _pendingModifiers;  // held at the press of the pending tap
  Qt::KeyboardModifiers _pressedModifiers;
  int _pressedRow = -2;  // -2: no press; -1: a press on empty space
  bool _swallowRelease = false;
  QTimer _visibleRowsTimer;
  int _lastScroll = 0;
  int _scrollDirection = 1;
};
