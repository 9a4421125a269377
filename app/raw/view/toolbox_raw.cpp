#include "raw/view/toolbox_raw.h"

#include "raw/view/raw_change.h"
#include "shell/navigator.h"
#include "widget/tool_frame.h"
#include "widget/unified_back_button.h"

#include <QKeyEvent>
#include <QPointer>

ToolboxRaw::ToolboxRaw(Navigator* navigator, RawBatchRunner* runner, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("ToolboxRaw"));
  QPointer<Navigator> nav(navigator);
  const ToolFrame frame = buildToolFrame(this, QStringLiteral("Back"), [nav] {
    if (nav) nav->pop();
  });
  _back = frame.back;
  _page = new RawChangePage(runner, frame.area);
  frame.areaLayout->addWidget(_page);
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
