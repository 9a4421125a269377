#pragma once

#include "telescope_home/bloc/telescope_home_state.h"

#include <QHash>
#include <QWidget>

#include <functional>

class LoadingVeil;
class ProgressIndicatorDialog;
class QKeyEvent;
class QLabel;
class QPushButton;
class QVBoxLayout;
class TelescopeHomeBloc;
class TelescopeHomeController;

// Page 1 of the telescope tab: the telescope's identity and versions, and every command the user
// can give it (Wi-Fi band, shut down, firmware upgrade, password change and reset, export and
// deletion of all data). It draws the state of the tab's owner, adds the user's choices to it,
// and shows dialogs and snack bars as the statuses change and as the owner asks.
class TelescopeSettingPage : public QWidget {
  Q_OBJECT
 public:
  // Asks for a folder (title "Choose directory"); the empty text when cancelled. Tests replace it.
  using DirectoryPicker = std::function<QString(QWidget* context, const QString& title)>;
  static DirectoryPicker& directoryPicker();

  explicit TelescopeSettingPage(TelescopeHomeController* controller, QWidget* parent = nullptr);
  ~TelescopeSettingPage() override;

  // The tab's state machine (its owner's).
  TelescopeHomeBloc* bloc() const;
  bool upgradeOffered() const;
  bool isBusy() const;
  // The value shown in a row, by its label ("Telescope Name", "Serial Number", ...).
  QString rowValue(const QString& label) const;
  ProgressIndicatorDialog* upgradeDialog() const { return _upgradeDialog; }
  ProgressIndicatorDialog* exportDialog() const { return _exportDialog; }

 protected:
  // Escape while copied files are being deleted stops the deletion before its next delete.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* buildContent();
  // One row: the label at the left, `right` at the right; returns the row with its divider.
  QWidget* addRow(QVBoxLayout* layout, const QString& label, QWidget* right);
  void addValueRow(QVBoxLayout* layout, const QString& label);
  QWidget* bandSegments(QWidget* parent);
  void addCommandRows(QVBoxLayout* layout, QWidget* content);
  void followController();
  void askShutDownAgain();

  void onState();
  void react(const TelescopeHomeState& before, const TelescopeHomeState& now);
  void reactToShutDown(const TelescopeHomeState& now);
  void reactToPassword(const TelescopeHomeState& before, const TelescopeHomeState& now);
  void reactToDeleteAll(const TelescopeHomeState& now);
  void reactToUpgrade(const TelescopeHomeState& before, const TelescopeHomeState& now);
  void confirmUpgrade();
  void reactToExport(const TelescopeHomeState& before, const TelescopeHomeState& now);
  void confirmExport();
  // After an export: what failed, and the offer to delete the copied files on the telescope.
  void reportExport(const TelescopeHomeState& now);
  void confirmDeleteCopied(const QString& dir);
  void reactToDeleteCopied(const TelescopeHomeState& before, const TelescopeHomeState& now);
  void pickExportDirectory();
  ProgressIndicatorDialog* ensureUpgradeDialog();
  ProgressIndicatorDialog* ensureExportDialog();

  TelescopeHomeController* _controller;
  TelescopeHomeState _last;
  QHash<QString, QLabel*> _values;
  QWidget* _upgradeRow = nullptr;
  QPushButton* _band24 = nullptr;
  QPushButton* _band5 = nullptr;
  LoadingVeil* _veil = nullptr;
  ProgressIndicatorDialog* _upgradeDialog = nullptr;
  ProgressIndicatorDialog* _exportDialog = nullptr;
};
