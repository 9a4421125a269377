/*
 * Gives the application its dark look and derives light palettes for dialog boxes. apply() changes
 * the application object itself, taking its font family from serifFamily(). dialogPalette() and
 * opaque() only return changed copies, so the caller has to put the result to use.
 */
#include "widget/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QStyleFactory>

namespace theme {

// The font database needs a live application object, so call this after creating it. The first
// installed candidate wins: with Noto Serif and DejaVu Serif present, the result is Noto Serif.
QString serifFamily() {
  const QStringList installed = QFontDatabase::families();
  for (const char* candidate : {"Roboto Serif", "Noto Serif", "DejaVu Serif", "Liberation Serif"}) {
    const QString name = QString::fromLatin1(candidate);
    if (installed.contains(name)) return name;
  }
  QFont f;
  f.setStyleHint(QFont::Serif);
  return f.defaultFamily();
}

void apply(QApplication& app) {
  app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QPalette p;
  p.setColor(QPalette::Window, kBackground);
  p.setColor(QPalette::WindowText, kAccent);
  p.setColor(QPalette::Base, kSurface);
  p.setColor(QPalette::AlternateBase, kBackground);
  p.setColor(QPalette::Text, kAccent);
  p.setColor(QPalette::Button, kSurface);
  p.setColor(QPalette::ButtonText, kAccent);
  p.setColor(QPalette::ToolTipBase, kSurface);
  p.setColor(QPalette::ToolTipText, kAccent);
  p.setColor(QPalette::Highlight, kAccent);
  p.setColor(QPalette::HighlightedText, Qt::black);
  p.setColor(QPalette::PlaceholderText, QColor(0x88, 0x88, 0x88));
  // setColor() without a group writes all groups, so these two must follow the general calls or
  // the accent would replace them.
  p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x77, 0x77, 0x77));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x77, 0x77, 0x77));
  app.setPalette(p);
  QFont font(serifFamily());
  // Only the family changes; the size is carried over from the font in use.
  font.setPointSizeF(app.font().pointSizeF());
  app.setFont(font);
}

QPalette dialogPalette(const QPalette& base) {
  QPalette p = base;
  // Inactive gets the same colours as Active, so a box looks the same when its window loses focus.
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(group, QPalette::Window, kDialogBox);
    p.setColor(group, QPalette::WindowText, kDialogText);
    p.setColor(group, QPalette::Base, kDialogListBase);
    p.setColor(group, QPalette::AlternateBase, kDialogBox);
    p.setColor(group, QPalette::Text, kDialogText);
    p.setColor(group, QPalette::Button, kNegativeFill);
    p.setColor(group, QPalette::ButtonText, kDialogText);
    p.setColor(group, QPalette::Highlight, kPositiveFill);
    p.setColor(group, QPalette::HighlightedText, Qt::white);
    p.setColor(group, QPalette::ToolTipBase, kDialogListBase);
    p.setColor(group, QPalette::ToolTipText, kDialogText);
    p.setColor(group, QPalette::PlaceholderText, QColor(0x70, 0x70, 0x70));
  }
  p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
  p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
  return p;
}

// Red, green and blue stay as they are: kVeil, white at alpha 31, becomes solid white.
QColor opaque(QColor fill) {
  fill.setAlpha(255);
  return fill;
}

}  // namespace theme
