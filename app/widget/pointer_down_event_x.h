#pragma once

class QMouseEvent;

// A press of the right mouse button alone, from a mouse (not a touch screen or a stylus): what
// opens a context menu on grid and list items.
bool isRightMouseClick(const QMouseEvent& event);
