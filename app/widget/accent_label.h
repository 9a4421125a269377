#pragma once

#include <QString>

class QLabel;
class QWidget;

// Text in the accent colour at a pixel size, as plain text (names come from the telescope and
// its files and are never read as markup).
QLabel* accentLabel(const QString& text, int pixelSize, bool bold = false,
                    QWidget* parent = nullptr);
