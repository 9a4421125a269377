#pragma once

#include <QList>
#include <QString>

enum class ToolboxModule { raw, stack };

// One tile of the toolbox.
struct ToolboxItem {
  ToolboxModule module;
  QString title;
  QString icon;  // asset path of the tile image

  bool operator==(const ToolboxItem&) const = default;
};

// The tools in the order they are shown.
QList<ToolboxItem> toolboxItems();
