/*
 * Tells a lone right press of a mouse from other input by device type and held buttons.
 */
#include "widget/pointer_down_event_x.h"

#include <QMouseEvent>
#include <QPointingDevice>

bool isRightMouseClick(const QMouseEvent& event) {
  const QInputDevice* device = event.device();
  const bool mouse = device && device->type() == QInputDevice::DeviceType::Mouse;
  // Compares the whole set of held buttons: right together with left gives false.
  return mouse && event.buttons() == Qt::RightButton;
}
