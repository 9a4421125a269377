#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

// One entry of a context menu as the screens describe it.
struct ContextMenuItem {
  QString text;
  std::function<void()> onTap;
  int width = 320;
  int height = 25;
  int innerHorizontal = 8;
  int outerVertical = 6;
  QColor background = Qt::transparent;
};

// The context menu on screen: a box of entries with dividers, placed at a point of the window
// and kept inside it; a click outside it or Escape closes it.
class ContextMenuOverlay : public QWidget {
  Q_OBJECT
 public:
  ContextMenuOverlay(QWidget* window, QPoint globalPosition, const QList<ContextMenuItem>& items);

  QWidget* box() const { return _box; }

 Q_SIGNALS:
  void dismissRequested();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();

  QWidget* _box;
  QPoint _globalPosition;
};

// The one context menu of the application. Entries' callbacks begin with hideContextMenu() and
// then act.
class ContextMenuHelper {
 public:
  static ContextMenuHelper& instance();

  // Shows the menu at a screen point over the window that holds `context` (the overlay host
  // around it; without one, the current overlay host). An open menu stays open: callers close it
  // first, or it is closed by its entries.
  void showContextMenu(QPoint globalPosition, const QList<ContextMenuItem>& items,
                       QWidget* context = nullptr);
  // Closes the menu if one is showing; otherwise does nothing.
  void hideContextMenu();

  bool isShowing() const { return _isShowing; }
  // The menu on screen (tests), or nullptr.
  ContextMenuOverlay* overlay() const { return _overlay; }

 private:
  ContextMenuHelper() = default;

  std::function<void()> _close;
  bool _isShowing = false;
  QPointer<ContextMenuOverlay> _overlay;
};
