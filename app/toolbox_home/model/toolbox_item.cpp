/*
 * Builds the fixed list of tiles that the toolbox grid shows.
 */
#include "toolbox_home/model/toolbox_item.h"

QList<ToolboxItem> toolboxItems() {
  return {ToolboxItem{ToolboxModule::raw, QStringLiteral("RAW Conversion"),
                      QStringLiteral("assets/icons/icon_raw_change.png")}};
}
