/*
 * Frames the RAW conversion page for the toolbox: a fixed bar with the back button above, the page
 * filling the rest. The button and the Escape key share one path, the button's click, which pops
 * the navigator. The runner is only passed through to the page.
 */
#include "raw/view/toolbox_raw.h"

#include "raw/view/raw_change.h"
#include "shell/navigator.h"
#include "widget/unified_back_button.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace {
// Black 38 % over what the toolbox draws behind.
QWidget* shade(QWidget* parent) {
  auto* w = new QWidget(parent);
  // A plain child widget does not paint its Window colour unless this is set.
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  // 0.38 x 255 is about 97.
  pal.setColor(QPalette::Window, QColor(0, 0, 0, 97));
  w->setPalette(pal);
  return w;
}
}  // namespace

ToolboxRaw::ToolboxRaw(Navigator* navigator, RawBatchRunner* runner, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("ToolboxRaw"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  QWidget* bar = shade(this);
  bar->setFixedHeight(50);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(15, 0, 15, 0);
  // The callback can outlive the navigator; the guarded pointer then makes it do nothing.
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

  QWidget* area = shade(this);
  auto* areaLayout = new QVBoxLayout(area);
  areaLayout->setContentsMargins(0, 0, 0, 0);
  _page = new RawChangePage(runner, area);
  areaLayout->addWidget(_page);
  column->addWidget(area, 1);
}

void ToolboxRaw::keyPressEvent(QKeyEvent* event) {
  // Reaches here only when no control of the page took the key (the busy panel takes Escape
  // as Cancel).
  if (event->key() == Qt::Key_Escape) {
    _back->click();
    return;
  }
  QWidget::keyPressEvent(event);
}
