/*
 * Writes one debug line for each callback, led by the kind of callback and the machine's name, and
 * keeps no state of its own.
 */
#include "app_bloc_observer.h"

#include "util/log.h"

void AppBlocObserver::onCreate(const BlocBase& bloc) {
  qCDebug(lcBloc) << "create" << bloc.name();
}

void AppBlocObserver::onEvent(const BlocBase& bloc, std::size_t eventIndex) {
  qCDebug(lcBloc) << "event" << bloc.name() << eventIndex;
}

void AppBlocObserver::onTransition(const BlocBase& bloc) {
  qCDebug(lcBloc) << "transition" << bloc.name();
}

void AppBlocObserver::onClose(const BlocBase& bloc) {
  qCDebug(lcBloc) << "close" << bloc.name();
}

// Built on the first call and kept until the program exits, so the pointer given to install()
// stays valid.
AppBlocObserver& AppBlocObserver::instance() {
  static AppBlocObserver observer;
  return observer;
}
