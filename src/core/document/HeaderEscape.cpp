/*
 * Writes header values so that their separators survive, and reads them back. A stored list has to
 * be split and trimmed while it is still escaped, and its items unescaped last; the other way
 * round, restored separators and blanks would be taken for real ones. Splitting and unescaping
 * both rely on referenceAt, so they agree on what counts as a reference.
 */
#include "document/HeaderEscape.h"

namespace lw {
namespace {

const QString kEndMarker = QStringLiteral("ENDVALUE>");
const QString kEscapedEndMarker = QStringLiteral("ENDVALUE&#62;");

// Code points the writer may escape; nothing else is decoded.
bool isEscapable(char32_t code)
{
    switch (code) {
    case U'\n':
    case U'\r':
    case U' ':
    case U'&':
    case U',':
    case U';':
    case U'>':
    case U'|':
        return true;
    default:
        return false;
    }
}

QString reference(QChar c)
{
    return QStringLiteral("&#%1;").arg(c.unicode());
}

// Length of the reference of an escapable character starting at pos, or 0 when there is none;
// code receives the character.
qsizetype referenceAt(const QString& text, qsizetype pos, char32_t* code)
{
    if (text.at(pos) != QLatin1Char('&') || pos + 1 >= text.size() || text.at(pos + 1) != QLatin1Char('#'))
        return 0;
    qsizetype j = pos + 2;
    char32_t value = 0;
    // Takes at most four digits, so the value cannot overflow. A fifth digit stands where the ";"
    // is expected, and the text is then no reference.
    while (j < text.size() && j - pos < 6 && text.at(j) >= QLatin1Char('0') &&
           text.at(j) <= QLatin1Char('9')) {
        value = value * 10 + (text.at(j).unicode() - u'0');
        ++j;
    }
    if (j == pos + 2 || j >= text.size() || text.at(j) != QLatin1Char(';') || !isEscapable(value))
        return 0;
    *code = value;
    return j + 1 - pos;
}

} // namespace

QString escapeHeaderValue(const QString& value, QStringView separators)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // An "&" needs escaping only before "#". The text "&#44;" is stored as "&#38;#44;" and
        // comes back as typed, while "A & B" stays as it is.
        const bool startsReference =
            c == QLatin1Char('&') && i + 1 < value.size() && value.at(i + 1) == QLatin1Char('#');
        if (separators.contains(c) || c == QLatin1Char('\r') || c == QLatin1Char('\n') || startsReference)
            out += reference(c);
        else
            out += c;
    }
    // The marker cannot arise from the references themselves (they hold no letters), so
    // replacing it afterwards catches exactly the markers of the value.
    out.replace(kEndMarker, kEscapedEndMarker);
    return out;
}

QString protectOuterBlanks(const QString& escaped)
{
    if (escaped.isEmpty())
        return escaped;
    // One reference at each end is enough, since trimming stops there and keeps the blanks further
    // in. A value of one blank becomes "&#32;" in the first step, so the second finds nothing left
    // to replace.
    QString out = escaped;
    if (out.endsWith(QLatin1Char(' ')))
        out.replace(out.size() - 1, 1, reference(QLatin1Char(' ')));
    if (out.startsWith(QLatin1Char(' ')))
        out.replace(0, 1, reference(QLatin1Char(' ')));
    return out;
}

QString unescapeHeaderValue(const QString& stored)
{
    if (!stored.contains(QLatin1String("&#")))
        return stored;
    QString out;
    out.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size();) {
        char32_t code = 0;
        if (const qsizetype length = referenceAt(stored, i, &code)) {
            // The decoded character is not scanned again, so an "&" restored here cannot form a
            // new reference with the text behind it.
            out += QChar(static_cast<char16_t>(code));
            i += length;
        } else {
            out += stored.at(i++);
        }
    }
    return out;
}

QStringList splitHeaderList(const QString& stored, QChar separator)
{
    QStringList items;
    QString item;
    for (qsizetype i = 0; i < stored.size();) {
        char32_t code = 0;
        if (const qsizetype length = referenceAt(stored, i, &code)) {
            // The reference is copied whole and still escaped: split at ";", "a&#44;b;c" gives
            // "a&#44;b" and "c".
            item += stored.mid(i, length);
            i += length;
        } else if (stored.at(i) == separator) {
            items.append(item);
            item.clear();
            ++i;
        } else {
            item += stored.at(i++);
        }
    }
    // No separator follows the last item, so it is added here; an empty text therefore gives one
    // empty item, not an empty list.
    items.append(item);
    return items;
}

QString trimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

} // namespace lw
