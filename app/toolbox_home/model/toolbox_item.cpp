/*
 * Builds the tool list afresh on each call: the RAW title is fixed text, the stacking title comes
 * from AppLocalizations.
 */
#include "toolbox_home/model/toolbox_item.h"

#include "l10n/l10n.h"

QList<ToolboxItem> toolboxItems() {
  return {ToolboxItem{ToolboxModule::raw, QStringLiteral("RAW Conversion"),
                      QStringLiteral("assets/icons/icon_raw_change.png")},
          ToolboxItem{ToolboxModule::stack, AppLocalizations::of().stackPictures(),
                      QStringLiteral("assets/icons/icon_stack.png")}};
}
