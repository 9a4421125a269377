#pragma once

#include <QAccessible>

class QWidget;

// Screen readers and automated UI tests see a plain QWidget as a "client" area. A custom-painted
// widget that the user taps (a rail entry, a menu entry, a tap-anywhere screen, a found
// telescope) says what it is with this: its accessible interface then reports `role`, with the
// widget's accessible name, description and state as usual.
namespace accessibility {

void setRole(QWidget* widget, QAccessible::Role role);
// For a widget given a role: whether it is the selected one of its kind (the current tab),
// reported as its "selected" state and announced when it changes.
void setSelected(QWidget* widget, bool selected);

}  // namespace accessibility
