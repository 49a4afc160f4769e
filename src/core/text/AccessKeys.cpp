/*
 * Finds the access key in a caption, or picks one that is still free.
 */
#include "text/AccessKeys.h"

#include <QList>

namespace lw::text {

QChar accessKeyOf(const QString& caption)
{
    // Stops one short of the end, so a lone "&" there marks nothing.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&'))
            continue;
        if (caption[i + 1] != QLatin1Char('&'))
            return caption[i + 1].toLower();
        ++i; // "&&" stands for the character itself
    }
    return {};
}

QString withAccessKey(const QString& caption, const QString& takenKeys)
{
    if (!accessKeyOf(caption).isNull())
        return caption;
    auto isFree = [&takenKeys](QChar c) { return c.isLetter() && !takenKeys.contains(c.toLower()); };

    QList<qsizetype> wordStarts;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i].isLetter() && (i == 0 || !caption[i - 1].isLetterOrNumber()))
            wordStarts.prepend(i);
    }
    // Word starts come first, last word leading, then every position from the left. "Replace all"
    // gives "Replace &all"; with "a" taken, "&Replace all"; with "a" and "r" taken, "R&eplace
    // all".
    QList<qsizetype> candidates = wordStarts;
    for (qsizetype i = 0; i < caption.size(); ++i)
        candidates.append(i);
    for (qsizetype i : candidates) {
        if (isFree(caption[i]))
            return QString(caption).insert(i, QLatin1Char('&'));
    }
    return caption;
}

} // namespace lw::text
