#pragma once

#include <QWidget>

class Navigator;

// The Toolbox tab: its own navigator, so a tool opens inside the tab while the home shell's rail
// stays. Routes: "/image" (the tile grid, where it starts) and "/toolbox/raw" (RAW conversion).
class ToolboxFlow : public QWidget {
  Q_OBJECT
 public:
  static QString homeRoute() { return QStringLiteral("/image"); }
  static QString rawRoute() { return QStringLiteral("/toolbox/raw"); }

  explicit ToolboxFlow(QWidget* parent = nullptr);
  Navigator* navigator() const { return _navigator; }

 private:
  Navigator* _navigator;
};
