#pragma once

#include <QColor>
#include <QString>

class QApplication;

namespace theme {
// The light gold accent: text on dark screens, borders, progress and text selection.
inline const QColor kAccent = QColor::fromRgba(0xFFE3CBAFu);
inline const QColor kBackground = QColor(0x12, 0x13, 0x16);
inline const QColor kSurface = QColor(0x1e, 0x20, 0x24);

// The Roboto Serif family where installed, else the nearest serif family on this machine.
QString serifFamily();
// Fusion style, dark palette with the accent, serif font.
void apply(QApplication& app);
}  // namespace theme
