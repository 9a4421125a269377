#pragma once

#include "model/device.h"

#include <QWidget>

#include <functional>

class ConnectButton;
class QLabel;

// One found telescope on the radar screen: a column of a "Connect" button, the telescope image
// (38 × 67, 5 px below) and the telescope's name (16 px), centred on each other.
class DeviceMarker : public QWidget {
  Q_OBJECT
 public:
  DeviceMarker(const Device& device, std::function<void(const Device&)> onConnect,
               QWidget* parent = nullptr);

  const Device& device() const { return _device; }
  ConnectButton* connectButton() const { return _button; }
  QString shownName() const;

 private:
  Device _device;
  ConnectButton* _button;
  QLabel* _name;
};
