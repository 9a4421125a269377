#pragma once

#include "telescope_home/bloc/telescope_home_state.h"
#include "telescope_home/model/telescope_rules.h"
#include "util/event_bus.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>
#include <vector>

class TelescopeHomeBloc;

// The one owner of the telescope tab: its state machine (the home view, the status page and the
// settings page all draw it; the command line's `upgrade` drives it), the telescope's reports on
// the event bus turned into its events, the command channel's link as the client signals it, the
// choice of packages to offer, and what ends an upgrade run besides the telescope's reports: the
// link going down, or no report for Timings::upgradeReportLimit (the file server is then
// stopped). The views draw its state and show what its signals ask for; nothing else of the tab
// listens to the event bus or to the command client.
class TelescopeHomeController : public QObject {
  Q_OBJECT
 public:
  // Takes `bloc` as its child.
  explicit TelescopeHomeController(TelescopeHomeBloc* bloc, QObject* parent = nullptr);
  // Over a state machine whose repositories share one new client of the current telescope.
  static TelescopeHomeController* forCurrentDevice(QObject* parent = nullptr);

  TelescopeHomeBloc* bloc() const { return _bloc; }

  // Opening, in this order: the downloaded packages, the report subscriptions, the link as the
  // client has it now and reports it from then on, the device information request, and the band
  // request after Timings::bandRequestDelay.
  void start();

  // The packages offered for the telescope's current device information (none offered before
  // it is known).
  const telescope_rules::UpgradeChoice& upgradeChoice() const { return _choice; }

  void selectTab(TelescopeTab tab);
  // A band segment: nothing when it is the band already; a PC without 5 GHz gets a message.
  void chooseBand(const QString& mode);

 Q_SIGNALS:
  // Every change of the link that the command client reports.
  void linkStatusChanged(DeviceConnectStatus status);
  // The offered packages changed (the settings page shows or hides its "Upgrade" row).
  void upgradeChoiceChanged();
  // A short message for the snack bar.
  void messageRequested(const QString& text);
  // The telescope refused the first power-off (unfinished processes): the user decides.
  void shutDownAgainRequested();

 private:
  void subscribeReports();
  void followLink();
  void onLink(DeviceConnectStatus status);
  void onState();
  void updateChoice(const TelescopeHomeState& now);
  void onPowerOffReport(const QString& status);
  void onWifiFreqSetReport(const std::optional<QString>& status);
  void onUpgradeReport(const PCFirmwareUpdateInfo& report);
  void onUpgradeSilent();

  QPointer<TelescopeHomeBloc> _bloc;
  TelescopeHomeState _last;
  telescope_rules::UpgradeChoice _choice;
  bool _choiceKnown = false;
  bool _upgradeAnnounced = false;
  std::optional<StatusInfo> _choiceDevice;  // the inputs of the current choice
  QList<UpgradeInfo> _choicePackages;
  QTimer _upgradeSilence;  // runs while an upgrade step waits for the telescope's reports
  std::vector<EventSubscription> _subscriptions;
};
