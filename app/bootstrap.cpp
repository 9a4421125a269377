#include "bootstrap.h"

#include "app.h"
#include "app_bloc_observer.h"

MainWindow* bootstrap() {
  BlocObserver::install(&AppBlocObserver::instance());
  return App::build();
}
