#pragma once

#include "enter/bloc/enter_state.h"
#include "enter/view/radar_sweep.h"

#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>

class DeviceMarker;
class MultipleRings;
class QLabel;
class QTimeLine;
class TapIcon;

// The Wi-Fi radar screen: backdrop, the turning sweep, the centre symbol (radar, or no network),
// the network label, the rings, the USB symbol and one marker per found telescope.
//
// The sweep is driven by the page's timeline (a modest frame rate). A frame repaints only where
// the sweep's leading edge passed, and every few frames the whole view (elsewhere the sweep
// changes by a level of alpha at most between frames). The view keeps the timeline running
// only while it is shown: hidden (another screen or route on top, the window hidden or
// minimised) it pauses the timeline, shown again it resumes it where it stopped.
class WifiRadarView : public QWidget {
  Q_OBJECT
 public:
  struct Callbacks {
    std::function<void()> refresh;                   // the centre symbol
    std::function<void()> switchToUsb;               // the USB symbol
    std::function<void(const Device&)> connect;      // "Connect" on a marker
    std::function<QPointF(const QString&)> placeOf;  // where a telescope's marker goes
  };

  WifiRadarView(QTimeLine* sweep, Callbacks callbacks, QWidget* parent = nullptr);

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
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void layoutFixed();
  // Runs the sweep while `shown`, pauses it otherwise; never restarts it from the beginning.
  void followVisibility(bool shown);
  void onSweepMoved();

  QPointer<QTimeLine> _sweep;
  RadarSweep _sweepLayer;
  int _paintedStep = -1;
  qreal _paintedTurn = 0;
  int _edgeFrames = 0;  // frames that repainted only where the edge passed, since a whole one
  Callbacks _callbacks;
  TapIcon* _centre;
  QLabel* _label;
  MultipleRings* _rings;
  TapIcon* _usb;
  QHash<QString, DeviceMarker*> _markers;
  QHash<QString, QPointF> _places;  // as drawn for each name, before fitting inside
};
