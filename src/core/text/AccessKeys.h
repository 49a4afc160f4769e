#pragma once

#include <QString>

namespace lw::text {

// The letter that a caption's "&" marks as its access key, in lower case ("Re&place": 'p');
// a null character when the caption has none ("&&" is a plain ampersand).
QChar accessKeyOf(const QString& caption);

// The caption with an access key, so the control can be reached from the keyboard as in any
// dialog. A caption that has one keeps it. Otherwise the key goes on the first letter of a word
// that no other control of the window uses yet (in `takenKeys`, lower case), the last word
// first ("Replace &all"), then on any such letter; a caption without a free letter is returned
// as it is. The caption reads the same with or without its mark.
QString withAccessKey(const QString& caption, const QString& takenKeys);

} // namespace lw::text
