#include "util/keyboard_state_manager.h"

void KeyboardStateManager::updateKeyState(const RawKeyEvent& event) {
  using Kind = RawKeyEvent::Kind;
  if (event.kind == Kind::other) return;
  const bool ctrlOrMeta = event.modifiers & (Qt::ControlModifier | Qt::MetaModifier);
  const bool shift = event.modifiers & Qt::ShiftModifier;

  // From the modifier state reported with the event.
  if (event.kind == Kind::down) {
    if (ctrlOrMeta) isCtrlDown = true;
    if (shift) isShiftDown = true;
  } else {
    if (!ctrlOrMeta) isCtrlDown = false;
    if (!shift) isShiftDown = false;
  }

  // From the event's own key (Qt names both Control keys, and both Shift keys, alike). The
  // modifier state can lag behind the key itself.
  const bool down = event.kind == Kind::down;
  if (event.key == Qt::Key_Control)
    isCtrlDown = down;
  else if (event.key == Qt::Key_Shift)
    isShiftDown = down;
}

KeyboardStateManager& KeyboardStateManager::instance() {
  static KeyboardStateManager _instance;
  return _instance;
}
