#pragma once

#include "util/bloc.h"

// The application's one observer of every state machine. It adds no behaviour; it only writes
// what happens to the debug log (category telvane.bloc).
class AppBlocObserver final : public BlocObserver {
 public:
  void onCreate(const BlocBase& bloc) override;
  void onEvent(const BlocBase& bloc, std::size_t eventIndex) override;
  void onTransition(const BlocBase& bloc) override;
  void onClose(const BlocBase& bloc) override;

  static AppBlocObserver& instance();
};
