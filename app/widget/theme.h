#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QApplication;

namespace theme {
// The light gold accent: text on dark screens, borders, progress and text selection.
inline const QColor kAccent = QColor::fromRgba(0xFFE3CBAFu);
inline const QColor kBackground = QColor(0x12, 0x13, 0x16);
inline const QColor kSurface = QColor(0x1e, 0x20, 0x24);

// Dialogs and overlays.
inline const QColor kDialogBarrier = QColor(0, 0, 0, 89);     // black 35 %
inline const QColor kProgressBarrier = QColor(0, 0, 0, 128);  // black 50 %
// Dialog boxes and menus are opaque: a translucent box lets the page behind run into its text.
inline const QColor kDialogBox = QColor(0xee, 0xee, 0xee);
inline const QColor kDialogListBase = QColor(0xff, 0xff, 0xff);  // lists and fields in a box
inline const QColor kMenuBorder = QColor(0xa0, 0xa0, 0xa0);
inline const QColor kDialogText = QColor(0x1c, 0x1c, 0x1c);
inline const QColor kPositiveFill = QColor(0x2a, 0x2a, 0x2a);
inline const QColor kPositiveFillPressed = QColor(0x00, 0x00, 0x00);
inline const QColor kNegativeFill = QColor(0xdc, 0xdc, 0xdc);
inline const QColor kNegativeFillPressed = QColor(0xb4, 0xb4, 0xb4);
inline const QColor kNegativeBorder = QColor(0x9a, 0x9a, 0x9a);
inline const QColor kFieldOutline = QColor(0x8c, 0x8c, 0x8c);  // mid grey, every state
inline const QColor kProgressTrack = QColor(0xe6, 0xe6, 0xe6);
inline const QColor kSubtitleText = QColor(0x8a, 0x8a, 0x8a);
inline const QColor kVeil = QColor(255, 255, 255, 31);  // white 12 %
inline const QColor kSpinner = QColor::fromRgba(0xFF85A8D0u);
inline const QColor kErrorFill = QColor(0xb3, 0x26, 0x26);
inline const QColor kSnackFill = QColor(0xe8, 0xe8, 0xe8);

// The Roboto Serif family where installed, else the nearest serif family on this machine.
QString serifFamily();
// Fusion style, dark palette with the accent, serif font.
void apply(QApplication& app);
// The palette of everything inside a light dialog box or menu: dark text on the box, lists and
// fields on white, so a child keeps its contrast (the app's palette is light text on dark).
QPalette dialogPalette(const QPalette& base);
// `fill` made opaque: boxes are never see-through, whatever colour a caller passes.
QColor opaque(QColor fill);
}  // namespace theme
