#pragma once

#include "enter/bloc/enter_event.h"
#include "util/bloc.h"

// Which enter screen is shown, the PC's network, the telescopes found, and whether a connection
// attempt runs. Lives for the whole run; does no input or output of its own.
class EnterBloc final : public Bloc<EnterState, EnterEvent> {
  Q_OBJECT
 public:
  explicit EnterBloc(QObject* parent = nullptr);

 protected:
  void onEvent(const EnterEvent& event) override;
};
