#pragma once

#include "home/bloc/home_state.h"
#include "util/event_bus.h"

#include <QObject>
#include <QPointer>

#include <optional>

class HomeBloc;

// What the home shell does besides drawing: it follows the telescope's reports into the home
// state machine, asks for the status on opening and for the Wi-Fi band shortly after, decides
// when to offer the switch to 5 GHz, sends that switch, and leaves the telescope. The view draws
// the state and shows what the signals ask for.
class HomeController : public QObject {
  Q_OBJECT
 public:
  explicit HomeController(HomeBloc* bloc, QObject* parent = nullptr);

  // Opening, in this order: the report subscriptions, the status request, and the band request
  // after Timings::bandRequestDelay (which arms the 5 GHz prompt).
  void start();

  void selectTab(HomeTab tab);
  // The name to show: the current device's name, else the reported device name, else nothing.
  QString currentDeviceName() const;
  // The next band report may offer the switch to 5 GHz.
  bool bandPromptArmed() const { return _bandPromptArmed; }
  // The user accepted the switch: asks the telescope for 5 GHz.
  void switchTo5G();
  // Leaving: forgets the device, stops following its reports and closes the command channel
  // (by the user). The view then goes back to the enter page.
  void leave();

  static QString bandPromptText();

 Q_SIGNALS:
  // The first band report after the request says 2.4 GHz and the PC can use 5 GHz.
  void bandPromptRequested();
  // A short message for the snack bar.
  void messageRequested(const QString& text);

 private:
  void onWifiFreqReport(const std::optional<QString>& mode);
  void onWifiFreqSetResult(const std::optional<QString>& status);

  QPointer<HomeBloc> _bloc;
  bool _bandPromptArmed = false;
  EventSubscription _mobileInfoSubscription;
  EventSubscription _statusInfoSubscription;
  EventSubscription _wifiFreqSubscription;
  EventSubscription _wifiFreqSetSubscription;
};
