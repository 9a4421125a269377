#include "app.h"

#include "app_routes.h"
#include "enter/view/enter_loading_page.h"
#include "enter/view/enter_page.h"
#include "home/view/home_page.h"
#include "upgrade/view/upgrade_page.h"
#include "widget/main_window.h"
#include "widget/navigator.h"
#include "widget/theme.h"

#include <QApplication>
#include <QLocale>

void App::applyTheme(QApplication& app) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  theme::apply(app);
}

MainWindow* App::build() {
  auto* window = new MainWindow;
  EnterBloc* enterBloc = window->enterBloc();
  Navigator* nav = window->navigator();
  nav->addRoute(routes::enter, [enterBloc](const QVariant&) { return new EnterPage(enterBloc); });
  nav->addRoute(routes::enterLoading, [](const QVariant&) { return new EnterLoadingPage; });
  nav->addRoute(routes::home, [](const QVariant&) { return new HomePage; });
  nav->addRoute(routes::upgrade, [](const QVariant&) { return new UpgradePage; });
  nav->push(routes::enter);
  return window;
}
