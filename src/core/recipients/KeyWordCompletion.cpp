#include "recipients/KeyWordCompletion.h"

namespace lw::condition {

QString keyWordCompletion(const QString& text, bool isEnglishTexts)
{
    if (text.size() != 1)
        return {};
    switch (text.at(0).toLower().unicode()) {
    case 'v':
        return QStringLiteral("rai");
    case 't':
        return QStringLiteral("rue");
    case 'f':
        return isEnglishTexts ? QStringLiteral("alse") : QStringLiteral("aux");
    case 'y':
        return QStringLiteral("es");
    case 'o':
        return QStringLiteral("ui");
    case 'n':
        return isEnglishTexts ? QStringLiteral("o") : QStringLiteral("on");
    default:
        return {};
    }
}

} // namespace lw::condition
