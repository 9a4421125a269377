#include "stack/view/toolbox_stack.h"

#include "l10n/l10n.h"
#include "shell/navigator.h"
#include "stack/bloc/stack_tool_bloc.h"
#include "stack/view/stack_tool_page.h"
#include "widget/unified_back_button.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace {
// Black 38 % over what the toolbox draws behind.
QWidget* stackShade(QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, QColor(0, 0, 0, 97));
  w->setPalette(pal);
  return w;
}
}  // namespace

ToolboxStack::ToolboxStack(Navigator* navigator, StackToolBloc* bloc, QWidget* parent)
    : QWidget(parent), _bloc(bloc) {
  setObjectName(QStringLiteral("ToolboxStack"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  QWidget* bar = stackShade(this);
  bar->setFixedHeight(50);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(15, 0, 15, 0);
  QPointer<Navigator> nav(navigator);
  const QString back = AppLocalizations::of().back();
  _back = new UnifiedBackButton(
      back,
      [nav] {
        if (nav) nav->pop();
      },
      bar);
  _back->setObjectName(QStringLiteral("ToolboxBack"));
  _back->setAccessibleName(back);
  barLayout->addWidget(_back);
  barLayout->addStretch(1);
  column->addWidget(bar);

  QWidget* area = stackShade(this);
  auto* areaLayout = new QVBoxLayout(area);
  areaLayout->setContentsMargins(0, 0, 0, 0);
  _page = new StackToolPage(bloc, area);
  areaLayout->addWidget(_page);
  column->addWidget(area, 1);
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
