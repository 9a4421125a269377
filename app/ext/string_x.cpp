/*
 * Adds the zero-width spaces in one pass over the UTF-16 units of the text.
 */
#include "ext/string_x.h"

QString StringX::adaptForOverflow(const QString& text) {
  const QChar zeroWidthSpace(0x200B);
  QString out;
  // Room for the worst case: "ab" needs 2 * 2 + 1 = 5 units.
  out.reserve(text.size() * 2 + 1);
  out += zeroWidthSpace;
  for (qsizetype i = 0; i < text.size(); ++i) {
    out += text.at(i);
    const bool pairContinues =
        text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
    if (!pairContinues) out += zeroWidthSpace;
  }
  return out;
}
