/*
 * Fills the tab with one navigator, gives it a page factory for each route and opens the home
 * route last. A chosen tile comes back through the home page's callback, which turns its module
 * into a route to push.
 */
#include "toolbox_home/view/toolbox_flow.h"

#include "raw/view/toolbox_raw.h"
#include "shell/navigator.h"
#include "stack/bloc/stack_tool_bloc.h"
#include "stack/view/toolbox_stack.h"

#include <QPointer>
#include <QVBoxLayout>

ToolboxFlow::ToolboxFlow(RawBatchRunner* runner, QWidget* parent, ScopeLinkClient* files,
                         StackToolBloc* stackBloc)
    : ToolboxBackdrop(parent),
      _stackBloc(stackBloc ? stackBloc : new StackToolBloc(files, {}, this)) {
  setObjectName(QStringLiteral("ToolboxFlow"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _navigator = new Navigator(this);
  _navigator->setObjectName(QStringLiteral("ToolboxNavigator"));
  Navigator* nav = _navigator;
  // The runner may be deleted before a RAW page is built; the guarded pointer then reads null and
  // the shared runner is used.
  QPointer<RawBatchRunner> batches(runner);
  nav->addRoute(homeRoute(), [nav](const QVariant&) {
    return new ToolboxHomePage([nav](ToolboxModule module) {
      switch (module) {
        case ToolboxModule::raw:
          nav->push(rawRoute());
          break;
        case ToolboxModule::stack:
          nav->push(stackRoute());
          break;
      }
    });
  });
  nav->addRoute(rawRoute(), [nav, batches](const QVariant&) {
    return new ToolboxRaw(nav, batches ? batches.data() : RawBatchRunner::shared());
  });
  // Guarded too, but without a fallback: the page gets null once the bloc is gone.
  QPointer<StackToolBloc> stacking(_stackBloc);
  nav->addRoute(stackRoute(), [nav, stacking](const QVariant&) -> QWidget* {
    return new ToolboxStack(nav, stacking.data());
  });
  layout->addWidget(_navigator);
  _navigator->push(homeRoute());
}
