#pragma once

#include "telescope_home/bloc/telescope_home_state.h"
#include "telescope_home/model/telescope_rules.h"
#include "util/event_bus.h"

#include <QWidget>

#include <functional>
#include <vector>

class LoadingVeil;
class ProgressIndicatorDialog;
class QLabel;
class QPushButton;
class TelescopeHomeBloc;

// Page 1 of the telescope tab: the telescope's identity and versions, and every command the user
// can give it (Wi-Fi band, shut down, firmware upgrade, password change and reset, export and
// deletion of all data). It holds its own state machine, turns the telescope's answers on the
// event bus into its events, and shows dialogs and snack bars as the statuses change.
class TelescopeSettingPage : public QWidget {
  Q_OBJECT
 public:
  // Asks for a folder (title "Choose directory"); the empty text when cancelled. Tests replace it.
  using DirectoryPicker = std::function<QString(QWidget* context, const QString& title)>;
  static DirectoryPicker& directoryPicker();

  explicit TelescopeSettingPage(QWidget* parent = nullptr);
  ~TelescopeSettingPage() override;

  TelescopeHomeBloc* bloc() const { return _bloc; }
  bool upgradeOffered() const { return _choice.offered(); }
  bool isBusy() const;
  // The value shown in a row, by its label ("Telescope Name", "Serial Number", ...).
  QString rowValue(const QString& label) const;
  ProgressIndicatorDialog* upgradeDialog() const { return _upgradeDialog; }
  ProgressIndicatorDialog* exportDialog() const { return _exportDialog; }

 public Q_SLOTS:
  // The command channel's link as the status page saw it: an upgrade under way ends with a
  // failure when the link goes down, since no report can arrive any more.
  void onLinkStatus(DeviceConnectStatus status);

 private:
  void onState();
  void react(const TelescopeHomeState& before, const TelescopeHomeState& now);
  void reactToUpgrade(const TelescopeHomeState& before, const TelescopeHomeState& now);
  void reactToExport(const TelescopeHomeState& before, const TelescopeHomeState& now);
  void updateChoice(const TelescopeHomeState& now);
  void chooseBand(const QString& mode);
  void pickExportDirectory();
  ProgressIndicatorDialog* ensureUpgradeDialog();
  ProgressIndicatorDialog* ensureExportDialog();

  TelescopeHomeBloc* _bloc;
  TelescopeHomeState _last;
  telescope_rules::UpgradeChoice _choice;
  bool _choiceKnown = false;
  std::optional<StatusInfo> _choiceDevice;  // the inputs of the current choice
  QList<UpgradeInfo> _choicePackages;
  QHash<QString, QLabel*> _values;
  QWidget* _upgradeRow = nullptr;
  QPushButton* _band24 = nullptr;
  QPushButton* _band5 = nullptr;
  LoadingVeil* _veil = nullptr;
  ProgressIndicatorDialog* _upgradeDialog = nullptr;
  ProgressIndicatorDialog* _exportDialog = nullptr;
  std::vector<EventSubscription> _subscriptions;
};
