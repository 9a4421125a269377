/*
 * Makes a label that keeps its inherited font family and palette, changing just the pixel size,
 * boldness and text colour on copies.
 */
#include "widget/accent_label.h"

#include "widget/theme.h"

#include <QLabel>

QLabel* accentLabel(const QString& text, int pixelSize, bool bold, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  QFont f = label->font();
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  label->setFont(f);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, theme::kAccent);
  label->setPalette(pal);
  return label;
}
