#pragma once

#include "upgrade/bloc/upgrade_state.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class LoadingVeil;
class ProgressIndicatorDialog;
class QAbstractButton;
class QLabel;
class QVBoxLayout;
class UpgradeBloc;

// What the upgrade page shows: the bar with "Back" and the logo, the cached telescopes with an
// "Update" button each, the veil while a query runs, the download's progress dialog and the
// snack bars that end each query and download.
class UpgradeView : public QWidget {
  Q_OBJECT
 public:
  explicit UpgradeView(UpgradeBloc* bloc, QWidget* parent = nullptr);

  QAbstractButton* backButton() const { return _back; }
  // One "Update" button per cached telescope, in list order.
  const QList<QAbstractButton*>& updateButtons() const { return _updateButtons; }
  LoadingVeil* veil() const { return _veil; }
  // Created with the first download.
  ProgressIndicatorDialog* progressDialog() const { return _progress; }

  // The snack bar texts that are the same in every locale.
  static inline const QString kUpdate = QStringLiteral("Update");
  static inline const QString kDownloading = QStringLiteral("Downloading, please wait...");
  static inline const QString kDownloadSuccessful =
      QStringLiteral("Download successful, please connect the device to upgrade.");
  static inline const QString kDownloadFailed = QStringLiteral("Download failed!");
  static inline const QString kLatestVersion =
      QStringLiteral("The current device software has the latest version.");

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void onStateChanged();
  void rebuildRows(const QList<StatusInfo>& devices);
  void onLatestVersion(const UpgradeState& state);
  void onDownload(const UpgradeState& state);

  QPointer<UpgradeBloc> _bloc;
  UpgradeState _shown;  // the state the view last reacted to
  QAbstractButton* _back;
  QWidget* _listArea;
  QVBoxLayout* _rows;
  QList<QAbstractButton*> _updateButtons;
  LoadingVeil* _veil;
  ProgressIndicatorDialog* _progress = nullptr;
  QString _downloading;  // what the download in progress fetches: "camera firmware 1.3.0, ..."
};
