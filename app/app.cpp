/*
 * Owns the enter state machine and builds the window that shows it. buildWindow registers a
 * factory for each route, so a page is made by its factory, and pushes the enter route last, once
 * the routes are in place.
 */
#include "app.h"

#include "enter/bloc/enter_bloc.h"
#include "enter/view/enter_loading_page.h"
#include "enter/view/enter_page.h"
#include "home/view/home_page.h"
#include "platform/ui/qt_file_dialogs.h"
#include "shell/app_routes.h"
#include "shell/main_window.h"
#include "shell/navigator.h"
#include "upgrade/view/upgrade_page.h"
#include "widget/theme.h"

#include <QApplication>
#include <QLocale>

App::App() : _enterBloc(std::make_unique<EnterBloc>()) {}

// Defined here, where EnterBloc is a complete type; the unique_ptr member could not delete it from
// the header's forward declaration.
App::~App() = default;

void App::applyTheme(QApplication& app) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  theme::apply(app);
}

std::unique_ptr<MainWindow> App::buildWindow() {
  auto window = std::make_unique<MainWindow>();
  // Every folder dialog of the kit goes through the platform's dialogs (fakes in tests).
  QtFileDialogs::installFolderPicker();
  // The enter route's factory keeps this raw pointer, so the window must not outlive the App.
  EnterBloc* enterBloc = _enterBloc.get();
  Navigator* nav = window->navigator();
  nav->addRoute(routes::enter, [enterBloc](const QVariant&) { return new EnterPage(enterBloc); });
  nav->addRoute(routes::enterLoading, [](const QVariant&) { return new EnterLoadingPage; });
  nav->addRoute(routes::home, [](const QVariant&) { return new HomePage; });
  nav->addRoute(routes::upgrade, [](const QVariant&) { return new UpgradePage; });
  nav->push(routes::enter);
  return window;
}
