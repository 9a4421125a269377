#pragma once

#include "telescope_home/bloc/telescope_home_state.h"

#include <QWidget>

class QLabel;
class TelescopeHomeController;

// Page 0 of the telescope tab: the command channel's link as the command client reports it, with
// a status badge and an illustration: the telescope at full strength while the link is up, the
// dimmed "not found" drawing with its two lines otherwise. The link comes from the tab's owner,
// which follows the command client's signals.
class TelescopeStatusPage : public QWidget {
  Q_OBJECT
 public:
  explicit TelescopeStatusPage(TelescopeHomeController* controller, QWidget* parent = nullptr);

  // The badge's text: "CONNECTED", "CONNECTING" or "DISCONNECTED".
  QString badgeText() const;
  bool illustrationDimmed() const;
  // The icon drawn under the title: the telescope alone while connected, else the "not found"
  // drawing.
  QString illustration() const;

  static QString badgeTextFor(DeviceConnectStatus status);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void onState();

  TelescopeHomeController* _controller;
  QLabel* _badge;
  QWidget* _notFound;
  DeviceConnectStatus _shown = DeviceConnectStatus::disconnect;
};
