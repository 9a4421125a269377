#pragma once

#include <QString>

// Text extensions.
namespace StringX {

// The text with a zero-width space (U+200B) before, between and after its characters, so that a
// layout may break or elide a long file name anywhere. Surrogate pairs stay together (splitting
// one would corrupt the character); the empty text gives one zero-width space.
QString adaptForOverflow(const QString& text);

}  // namespace StringX
