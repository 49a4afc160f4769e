#pragma once

#include <QString>

class QLocale;

namespace lw::text {

// Which version of the interface texts is in force.
enum class Language
{
    English,
    French,
};

constexpr int kFirstTextId = 101;
constexpr int kLastTextId = 457;

// The version a user with this locale sees. Only the locale that the table keeps the
// French texts under picks French; every other locale, French ones included, gets English.
Language languageForLocale(const QLocale& locale);

// The version used by loadText. Chosen from the system locale at first use; tests set it.
Language currentLanguage();
void setCurrentLanguage(Language language);

// The text of an id in the given version; an id outside 101..457 gives an empty text.
QString textOf(Language language, int id);

// The text of an id in the version in force.
QString loadText(int id);

// The text without its access-key markers: "&Close" becomes "Close".
QString withoutAccessKey(const QString& text);

} // namespace lw::text
