/*
 * The observer goes in first because App's constructor already creates a state machine.
 */
#include "bootstrap.h"

#include "app.h"
#include "app_bloc_observer.h"

std::unique_ptr<App> bootstrap() {
  BlocObserver::install(&AppBlocObserver::instance());
  return std::make_unique<App>();
}
