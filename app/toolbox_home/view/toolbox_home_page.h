#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

#include "toolbox_home/model/toolbox_item.h"

// The toolbox's backdrop, behind all its pages: "background" scaled to cover, over black.
class ToolboxBackdrop : public QWidget {
  Q_OBJECT
 public:
  explicit ToolboxBackdrop(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A bar or area of black at 38 % over the backdrop.
class ToolboxShade : public QWidget {
  Q_OBJECT
 public:
  explicit ToolboxShade(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// One tool: its image (60 x 60, 5 px around) and, 10 px below, its title (13 px, accent).
class ToolboxTile : public QAbstractButton {
  Q_OBJECT
 public:
  ToolboxTile(const ToolboxItem& item, QWidget* parent = nullptr);
  const ToolboxItem& item() const { return _item; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ToolboxItem _item;
};

// The toolbox start page: the logo bar and the grid of tools, transparent over the toolbox's
// backdrop. Tapping a tile calls `openTool` with its module (the toolbox opens the tool).
class ToolboxHomePage : public QWidget {
  Q_OBJECT
 public:
  explicit ToolboxHomePage(std::function<void(ToolboxModule)> openTool, QWidget* parent = nullptr);
  QList<ToolboxTile*> tiles() const { return _tiles; }

 private:
  QList<ToolboxTile*> _tiles;
};
