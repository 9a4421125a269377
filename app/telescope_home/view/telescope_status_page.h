#pragma once

#include "telescope_home/bloc/telescope_home_state.h"

#include <QWidget>

class QLabel;
class TelescopeHomeBloc;

// Page 0 of the telescope tab: the command channel's link as the command client reports it, with
// a status badge and an illustration: the telescope at full strength while the link is up, the
// dimmed "not found" drawing with its two lines otherwise.
//
// On creation it reads isConnected and assigns the client's onConnected, onReconnecting and
// onDisconnected slots (it never clears them; they do nothing once the page is gone).
class TelescopeStatusPage : public QWidget {
  Q_OBJECT
 public:
  explicit TelescopeStatusPage(QWidget* parent = nullptr);

  TelescopeHomeBloc* bloc() const { return _bloc; }
  // The badge's text: "CONNECTED", "CONNECTING" or "DISCONNECTED".
  QString badgeText() const;
  bool illustrationDimmed() const;
  // The icon drawn under the title: the telescope alone while connected, else the "not found"
  // drawing.
  QString illustration() const;

  static QString badgeTextFor(DeviceConnectStatus status);

 Q_SIGNALS:
  // The link changed as the command client reported it.
  void linkStatusChanged(DeviceConnectStatus status);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void onState();

  TelescopeHomeBloc* _bloc;
  QLabel* _badge;
  QWidget* _notFound;
  DeviceConnectStatus _shown = DeviceConnectStatus::disconnect;
};
