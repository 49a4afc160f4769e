#pragma once

#include <QString>

namespace lw::condition {

// What the condition editor appends to a value box that holds nothing but the first letter of
// a true/false keyword, so that the user can accept the word or type over it: "v" gives "rai"
// (vrai), "t" "rue", "y" "es", "o" "ui", and "f" and "n" "alse" and "o" under English texts,
// "aux" and "on" under French ones. Letters match in either case; anything else gives nothing.
// The appended part is selected, from after the first letter to the end.
QString keyWordCompletion(const QString& text, bool isEnglishTexts);

} // namespace lw::condition
