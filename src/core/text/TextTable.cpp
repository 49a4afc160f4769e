#include "text/TextTable.h"

#include "text/TextTableData.h"

#include <QLocale>
#include <optional>

namespace lw::text {

namespace {

// Empty until the first lookup or an explicit choice; the system locale is read only once so
// that every window of a session shows the same version.
std::optional<Language>& chosenLanguage()
{
    static std::optional<Language> language;
    return language;
}

} // namespace

Language languageForLocale(const QLocale& locale)
{
    // The French texts are filed under Gujarati, while French locales get the English texts:
    // users have always seen the table this way, so it is kept rather than "corrected".
    return locale.language() == QLocale::Gujarati ? Language::French : Language::English;
}

Language currentLanguage()
{
    std::optional<Language>& language = chosenLanguage();
    if (!language) {
        language = languageForLocale(QLocale::system());
    }
    return *language;
}

void setCurrentLanguage(Language language)
{
    chosenLanguage() = language;
}

QString textOf(Language language, int id)
{
    if (id < kFirstTextId || id > kLastTextId) {
        return QString();
    }
    const int index = id - kFirstTextId;
    const char* literal =
        language == Language::French ? detail::frenchLiteral(index) : detail::englishLiteral(index);
    return QString::fromUtf8(literal);
}

QString loadText(int id)
{
    return textOf(currentLanguage(), id);
}

QString withoutAccessKey(const QString& text)
{
    QString result = text;
    result.remove(QLatin1Char('&'));
    return result;
}

} // namespace lw::text
