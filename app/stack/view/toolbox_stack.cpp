#include "stack/view/toolbox_stack.h"

#include "l10n/l10n.h"
#include "shell/navigator.h"
#include "stack/bloc/stack_tool_bloc.h"
#include "stack/view/stack_tool_page.h"
#include "widget/tool_frame.h"
#include "widget/unified_back_button.h"

#include <QKeyEvent>
#include <QPointer>

ToolboxStack::ToolboxStack(Navigator* navigator, StackToolBloc* bloc, QWidget* parent)
    : QWidget(parent), _bloc(bloc) {
  setObjectName(QStringLiteral("ToolboxStack"));
  QPointer<Navigator> nav(navigator);
  const QString back = AppLocalizations::of().back();
  const ToolFrame frame = buildToolFrame(this, back, [nav] {
    if (nav) nav->pop();
  });
  _back = frame.back;
  _page = new StackToolPage(bloc, frame.area);
  frame.areaLayout->addWidget(_page);
}

void ToolboxStack::focusInEvent(QFocusEvent* event) {
  // The navigator focuses the page it shows: the keyboard goes on to the tool's first control.
  QWidget::focusInEvent(event);
  _page->primaryControl()->setFocus(Qt::OtherFocusReason);
}

void ToolboxStack::keyPressEvent(QKeyEvent* event) {
  // Reaches here only when no control of the page took the key.
  if (event->key() == Qt::Key_Escape) {
    if (_bloc->state().busy())
      _bloc->add(StackCancelRequested{});
    else
      _back->click();
    return;
  }
  QWidget::keyPressEvent(event);
}
