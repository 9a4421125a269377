#include "widget/accessible_role.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace {
const char* const kRoleProperty = "_telvaneAccessibleRole";

// Asked for every class of a widget's chain, most derived first: answers only for a widget that
// was given a role, so every other widget keeps Qt's own interface.
QAccessibleInterface* factory(const QString&, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  const QVariant role = object->property(kRoleProperty);
  if (!role.isValid()) return nullptr;
  return new QAccessibleWidget(static_cast<QWidget*>(object),
                               static_cast<QAccessible::Role>(role.toInt()));
}
}  // namespace

namespace accessibility {

void setRole(QWidget* widget, QAccessible::Role role) {
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  Q_UNUSED(installed);
  widget->setProperty(kRoleProperty, static_cast<int>(role));
}

}  // namespace accessibility
