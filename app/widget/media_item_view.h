#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QTimer>

#include <functional>
#include <vector>

// One item of a picture or video gallery as drawn: its name and the three column texts.
struct MediaRow {
  QString name;
  QString type;
  QString size;
  QString time;
};

// The items of one gallery (albums, folders, pictures, videos) with their selected flags. A
// change of the selection signals only the rows whose flag changed, so selecting in a list of
// thousands repaints what is visible and nothing else.
class MediaItemsModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { CheckedRole = Qt::UserRole + 1, TypeRole, SizeRole, TimeRole };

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
  // One flag per row (missing flags count as false).
  void setChecked(std::vector<bool> checked);
  bool isChecked(int row) const {
    return row >= 0 && size_t(row) < _checked.size() && _checked[size_t(row)];
  }

 private:
  int _count = 0;
  QList<MediaRow> _rows;  // when given whole
  RowSource _source;      // when made on demand
  // The last row made by `_source` (a row is drawn from several roles in a row).
  mutable int _madeRow = -1;
  mutable MediaRow _made;
  std::vector<bool> _checked;
};

// A gallery view of MediaItemsModel: a grid of tiles (folder image above the name) or a list of
// rows (icon, name, type, size, time). It reports a tap, with the modifiers held at its press,
// only once the double-click interval has passed without a second click, a double click as a double
// tap alone, a right press on an item at once, and a tap on empty space. It never takes the
// keyboard focus: the page owning it handles the keys.
class MediaItemView : public QListView {
  Q_OBJECT
 public:
  enum class Mode { grid, list };

  MediaItemView(Mode mode, const QString& iconName, QWidget* parent = nullptr);

  Mode mode() const { return _mode; }
  MediaItemsModel* items() const { return _model; }
  // The area of a row in viewport coordinates (tests click there).
  QRect itemRect(int row) const;

 Q_SIGNALS:
  // `modifiers`: those held at the press of the click (a tap is reported late, when they may be
  // up again).
  void tapped(int row, Qt::KeyboardModifiers modifiers);
  void doubleTapped(int row);
  void rightPressed(int row, QPoint globalPosition);
  void backgroundTapped();
  // The modifiers held at a press, before it is reported.
  void pressedWith(Qt::KeyboardModifiers modifiers);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  int rowAt(QPoint viewportPos) const;

  Mode _mode;
  MediaItemsModel* _model;
  QTimer _pendingTap;
  int _pendingRow = -1;
  Qt::KeyboardModifiers _pendingModifiers;  // held at the press of the pending tap
  Qt::KeyboardModifiers _pressedModifiers;
  int _pressedRow = -2;  // -2: no press; -1: a press on empty space
  bool _swallowRelease = false;
};
