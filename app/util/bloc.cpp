/*
 * Holds one process-wide observer pointer and forwards the reports of each bloc to it, doing
 * nothing while none is installed.
 */
#include "util/bloc.h"

namespace {
BlocObserver* g_observer = nullptr;
}

BlocObserver* BlocObserver::current() {
  return g_observer;
}
void BlocObserver::install(BlocObserver* observer) {
  g_observer = observer;
}

BlocBase::BlocBase(QString name, QObject* parent) : QObject(parent), _name(std::move(name)) {}

BlocBase::~BlocBase() {
  // The derived parts are already destroyed here, so the observer can rely only on what BlocBase
  // holds, such as name().
  if (auto* o = BlocObserver::current()) o->onClose(*this);
}

void BlocBase::reportCreated() {
  if (auto* o = BlocObserver::current()) o->onCreate(*this);
}

void BlocBase::reportEvent(std::size_t index) {
  if (auto* o = BlocObserver::current()) o->onEvent(*this, index);
}

void BlocBase::reportTransition() {
  if (auto* o = BlocObserver::current()) o->onTransition(*this);
}
