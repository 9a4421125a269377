#pragma once

#include "enter/bloc/enter_state.h"

#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>

class DeviceMarker;
class MultipleRings;
class QLabel;
class QVariantAnimation;
class TapIcon;

// The Wi-Fi radar screen: backdrop, the turning sweep, the centre symbol (radar, or no network),
// the network label, the rings, the USB symbol and one marker per found telescope.
class WifiRadarView : public QWidget {
  Q_OBJECT
 public:
  struct Callbacks {
    std::function<void()> refresh;                   // the centre symbol
    std::function<void()> switchToUsb;               // the USB symbol
    std::function<void(const Device&)> connect;      // "Connect" on a marker
    std::function<QPointF(const QString&)> placeOf;  // where a telescope's marker goes
  };

  WifiRadarView(QVariantAnimation* sweep, Callbacks callbacks, QWidget* parent = nullptr);

  void setState(const EnterState& state);

  // "Current network: " + label, or empty when no label is shown.
  QString networkLabel() const;
  TapIcon* centreSymbol() const { return _centre; }
  TapIcon* usbSymbol() const { return _usb; }
  QList<DeviceMarker*> markers() const;
  DeviceMarker* marker(const QString& name) const { return _markers.value(name); }

  // The label rule: `networkName` for Wi-Fi and Ethernet, else "WLAN" / "Ethernet"; nothing
  // for no network.
  static QString labelFor(NetworkType type, const std::optional<QString>& networkName);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutFixed();

  QPointer<QVariantAnimation> _sweep;
  Callbacks _callbacks;
  TapIcon* _centre;
  QLabel* _label;
  MultipleRings* _rings;
  TapIcon* _usb;
  QHash<QString, DeviceMarker*> _markers;
};
