#include "widget/accessible_role.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace {
const char* const kRoleProperty = "_telvaneAccessibleRole";
const char* const kSelectedProperty = "_telvaneAccessibleSelected";

class RoleInterface : public QAccessibleWidget {
 public:
  RoleInterface(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    const QVariant selected = object()->property(kSelectedProperty);
    if (selected.isValid()) {
      s.selectable = true;
      s.selected = selected.toBool();
    }
    return s;
  }

  // A tapped role can be pressed by assistive technology and UI automation: the press is a left
  // click in the middle of the widget, which is what the widget answers to.
  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (isTapped()) names.prepend(pressAction());
    return names;
  }
  void doAction(const QString& actionName) override {
    if (actionName != pressAction() || !isTapped()) {
      QAccessibleWidget::doAction(actionName);
      return;
    }
    const QPointer<QWidget> w = widget();
    const QPointF at = QRectF(w->rect()).center();
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    if (!w) return;
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
  }

 private:
  bool isTapped() const {
    switch (role()) {
      case QAccessible::Button:
      case QAccessible::PageTab:
      case QAccessible::MenuItem:
        return widget()->isEnabled();
      default:
        return false;
    }
  }
};

// Asked for every class of a widget's chain, most derived first: answers only for a widget that
// was given a role, so every other widget keeps Qt's own interface.
QAccessibleInterface* factory(const QString&, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  const QVariant role = object->property(kRoleProperty);
  if (!role.isValid()) return nullptr;
  return new RoleInterface(static_cast<QWidget*>(object),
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

void setSelected(QWidget* widget, bool selected) {
  const QVariant before = widget->property(kSelectedProperty);
  widget->setProperty(kSelectedProperty, selected);
  if (before.isValid() && before.toBool() == selected) return;
  QAccessible::State changed;
  changed.selected = true;
  QAccessibleStateChangeEvent event(widget, changed);
  QAccessible::updateAccessibility(&event);
}

}  // namespace accessibility
