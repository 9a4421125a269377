/*
 * Builds the two stacked strips every tool page sits in, and hands back the pieces a caller fills
 * or reaches later.
 */
#include "widget/tool_frame.h"

#include "widget/unified_back_button.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
// Black 38 % over what the toolbox draws behind.
QWidget* shade(QWidget* parent) {
  auto* w = new QWidget(parent);
  // A plain QWidget paints no background of its own, so without this the palette colour would not
  // show. Alpha 97 of 255 is the 38 %.
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, QColor(0, 0, 0, 97));
  w->setPalette(pal);
  return w;
}
}  // namespace

ToolFrame buildToolFrame(QWidget* owner, const QString& backText, std::function<void()> onBack) {
  // Installs itself as the layout of `owner`, which must not have one yet.
  auto* column = new QVBoxLayout(owner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  QWidget* bar = shade(owner);
  bar->setFixedHeight(50);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(15, 0, 15, 0);
  auto* back = new UnifiedBackButton(backText, std::move(onBack), bar);
  back->setObjectName(QStringLiteral("ToolboxBack"));
  back->setAccessibleName(backText);
  barLayout->addWidget(back);
  barLayout->addStretch(1);
  column->addWidget(bar);

  QWidget* area = shade(owner);
  auto* areaLayout = new QVBoxLayout(area);
  areaLayout->setContentsMargins(0, 0, 0, 0);
  // Stretch 1 gives the area all height the fixed 50 px bar leaves.
  column->addWidget(area, 1);
  return {back, area, areaLayout};
}
