#include "toolbox_home/view/toolbox_flow.h"

#include "raw/view/toolbox_raw.h"
#include "shell/navigator.h"
#include "toolbox_home/view/toolbox_home_page.h"

#include <QVBoxLayout>

ToolboxFlow::ToolboxFlow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ToolboxFlow"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _navigator = new Navigator(this);
  _navigator->setObjectName(QStringLiteral("ToolboxNavigator"));
  Navigator* nav = _navigator;
  nav->addRoute(homeRoute(), [nav](const QVariant&) { return new ToolboxHomePage(nav); });
  nav->addRoute(rawRoute(), [nav](const QVariant&) { return new ToolboxRaw(nav); });
  layout->addWidget(_navigator);
  _navigator->push(homeRoute());
}
