#pragma once

#include <Qt>

// One raw key event as the platform reports it: key down or up, the logical key, and the
// modifier state reported with it. (Views convert their QKeyEvent with keyEventFrom in
// widget/key_event.h; app_core has no QtGui.)
struct RawKeyEvent {
  enum class Kind { down, up, other };
  Kind kind = Kind::other;
  int key = 0;  // Qt::Key
  Qt::KeyboardModifiers modifiers;
};

// Whether Ctrl (or Meta) and Shift are held, for the galleries' multiple selection. The home
// shell feeds it every key event while it is open.
class KeyboardStateManager {
 public:
  bool isCtrlDown = false;
  bool isShiftDown = false;

  void updateKeyState(const RawKeyEvent& event);

  // The shared instance, created on first use.
  static KeyboardStateManager& instance();
};
