#pragma once

// Walks the accessibility tree the way a screen reader or an automated UI test does, and lists
// every control it would stop at that has no name (header-only: used by widget tests that link
// `app`).

#include <QAccessible>
#include <QCursor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace accessibility_walk {

// The roles a user acts on or reads as an item: buttons, check boxes, fields, list and table
// items, sliders, menu and tab entries.
inline bool isControl(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::List:
    case QAccessible::ListItem:
    case QAccessible::Table:
    case QAccessible::Cell:
    case QAccessible::Tree:
    case QAccessible::TreeItem:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::PageTabList:
    case QAccessible::Link:
    case QAccessible::Graphic:
      return true;
    default:
      return false;
  }
}

// How a failure names a node: its object's name and class, else its role and place.
inline QString describe(QAccessibleInterface* node, const QString& path) {
  QObject* o = node->object();
  const QString what = o ? (o->objectName().isEmpty() ? QString() : o->objectName() + u' ') + u'(' +
                               QString::fromLatin1(o->metaObject()->className()) + u')'
                         : QStringLiteral("item");
  return QStringLiteral("%1 role %2 at %3").arg(what).arg(int(node->role())).arg(path);
}

// A widget drawn by hand that the user taps (it shows the pointing hand): it must report a
// control's role, or screen readers pass it by as a plain area.
inline bool looksTappable(QAccessibleInterface* node) {
  const auto* w = qobject_cast<const QWidget*>(node->object());
  return w && w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor;
}

// Every shown control below `node` (itself included) without a name, and every tappable widget
// that does not say it is a control.
inline void unnamedControls(QAccessibleInterface* node, QStringList* out,
                            const QString& path = QStringLiteral("/"), int depth = 0) {
  if (!node || !node->isValid() || depth > 60) return;
  if (node->state().invisible) return;
  if (isControl(node->role())) {
    if (node->text(QAccessible::Name).trimmed().isEmpty()) *out << describe(node, path);
  } else if (looksTappable(node)) {
    *out << describe(node, path) + QStringLiteral(" (tappable, not a control)");
  }
  for (int i = 0; i < node->childCount(); ++i)
    unnamedControls(node->child(i), out, path + QString::number(i) + u'/', depth + 1);
}

inline QStringList unnamedControls(QObject* root) {
  QStringList out;
  unnamedControls(QAccessible::queryAccessibleInterface(root), &out);
  return out;
}

// Every name below `root`, for a test that looks for one control by name.
inline void names(QAccessibleInterface* node, QStringList* out, int depth = 0) {
  if (!node || !node->isValid() || depth > 60 || node->state().invisible) return;
  const QString name = node->text(QAccessible::Name);
  if (!name.isEmpty()) *out << name;
  for (int i = 0; i < node->childCount(); ++i) names(node->child(i), out, depth + 1);
}

}  // namespace accessibility_walk
