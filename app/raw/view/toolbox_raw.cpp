#include "raw/view/toolbox_raw.h"

#include "raw/view/raw_change.h"
#include "shell/navigator.h"
#include "widget/unified_back_button.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

ToolboxRaw::ToolboxRaw(Navigator* navigator, QWidget* parent) : ToolboxBackdrop(parent) {
  setObjectName(QStringLiteral("ToolboxRaw"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new ToolboxShade(this);
  bar->setFixedHeight(50);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(15, 0, 15, 0);
  QPointer<Navigator> nav(navigator);
  _back = new UnifiedBackButton(
      QStringLiteral("Back"),
      [nav] {
        if (nav) nav->pop();
      },
      bar);
  _back->setObjectName(QStringLiteral("ToolboxBack"));
  _back->setAccessibleName(QStringLiteral("Back"));
  barLayout->addWidget(_back);
  barLayout->addStretch(1);
  column->addWidget(bar);

  auto* area = new ToolboxShade(this);
  auto* areaLayout = new QVBoxLayout(area);
  areaLayout->setContentsMargins(0, 0, 0, 0);
  _page = new RawChangePage(area);
  areaLayout->addWidget(_page);
  column->addWidget(area, 1);
}
