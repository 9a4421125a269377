/*
 * Turns each enter event into a change of EnterState, with the handler chosen by the type held in
 * the variant. Handlers edit the state through update() and have no other effect than a debug
 * line.
 */
#include "enter/bloc/enter_bloc.h"

#include "util/log.h"
#include "util/overloaded.h"

EnterBloc::EnterBloc(QObject* parent) : Bloc(QStringLiteral("EnterBloc"), EnterState{}, parent) {}

void EnterBloc::onEvent(const EnterEvent& event) {
  std::visit(
      Overloaded{
          [this](const EnterNetworkChanged& e) {
            qCDebug(lcApp) << "_onNetworkStatusChanged";
            update([&](EnterState& s) {
              // A missing name keeps the previous one: after {"vela1", wifi}, the event {nullopt,
              // none} sets networkType to none and leaves networkName at "vela1".
              if (e.networkName) s.networkName = e.networkName;
              s.networkType = e.networkType;
            });
          },
          [this](const EnterDeviceConnectedChanged& e) {
            update([&](EnterState& s) { s.isDeviceConnected = e.isDeviceConnected; });
          },
          [this](const EnterUSBChanged& e) { update([&](EnterState& s) { s.isUSB = e.isUSB; }); },
          [this](const EnterDeviceConnectStatusChanged& e) {
            update([&](EnterState& s) { s.deviceConnectStatus = e.deviceConnectStatus; });
          },
          [this](const EnterFindMobile& e) {
            // Duplicates are dropped by Device's equality, so the list keeps the order in which
            // devices were first found.
            if (state().devices.contains(e.device)) return;
            update([&](EnterState& s) { s.devices.append(e.device); });
          },
          [this](const EnterClearFindMobiles&) {
            update([](EnterState& s) { s.devices.clear(); });
          },
      },
      event);
}
