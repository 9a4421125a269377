/*
 * Fills the tab with a navigator of its own and opens the home page at once; the route is
 * registered before the push, because a navigator refuses names it does not know.
 */
#include "telescope_home/view/telescope_flow.h"

#include "shell/navigator.h"
#include "telescope_home/view/telescope_home_page.h"

#include <QVBoxLayout>

TelescopeFlow::TelescopeFlow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TelescopeFlow"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _navigator = new Navigator(this);
  _navigator->setObjectName(QStringLiteral("TelescopeNavigator"));
  _navigator->addRoute(kHomeRoute, [](const QVariant&) { return new TelescopeHomePage; });
  layout->addWidget(_navigator);
  _navigator->push(kHomeRoute);
}
