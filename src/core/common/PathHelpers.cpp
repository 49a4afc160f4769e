#include "common/PathHelpers.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace lw {
namespace {

// Index of the separator that ends the folder part, or -1. A "/" wins over any "\" even when a
// "\" comes later: stored paths and callers have always been split this way.
qsizetype lastSeparator(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 ? slash : path.lastIndexOf(QLatin1Char('\\'));
}

// Finds needle in haystack from index `from` on. An empty haystack never matches, not even an
// empty needle, so that empty input yields the "not found" sentinels rather than a match.
qsizetype find(const QString& haystack, const QString& needle, qsizetype from = 0)
{
    if (haystack.isEmpty())
        return -1;
    return haystack.indexOf(needle, from, Qt::CaseInsensitive);
}

const QString kNoElement = QStringLiteral("-2");
const QString kNotFound = QStringLiteral("-1");

} // namespace

QString fileNameOf(const QString& path)
{
    return path.mid(lastSeparator(path) + 1);
}

QString folderOf(const QString& path)
{
    // Keeping the separator lets callers append a file name directly.
    return path.left(lastSeparator(path) + 1);
}

QString extensionOf(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot + 1);
}

QString withFilterExtension(const QString& path, const QString& filterEntry)
{
    QString name = fileNameOf(path);
    if (name.isEmpty())
        return path;
    const bool endsWithDot = name.endsWith(QLatin1Char('.'));
    if (name.contains(QLatin1Char('.')) && !endsWithDot)
        return path;
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9_]+)"));
    const QRegularExpressionMatch match = pattern.match(filterEntry);
    if (!match.hasMatch())
        return path;
    const QString base = endsWithDot ? path.chopped(1) : path;
    return base + QLatin1Char('.') + match.captured(1);
}

bool isFileExist(const QString& path)
{
    if (path.isEmpty())
        return false;
    // An empty file is as good as none: it is usually the remains of an interrupted write.
    const QFileInfo info(path);
    return info.exists() && !info.isDir() && info.size() > 0;
}

QString readAttributeValue(const QString& html, const QString& tagName, const QString& attributeName)
{
    const qsizetype start = find(html, QLatin1Char('<') + tagName);
    if (start < 0)
        return kNoElement;
    const qsizetype end = html.indexOf(QLatin1Char('>'), start);
    if (end < 0)
        return kNoElement;

    const QString element = html.mid(start, end - start + 1);
    const QString assignment = attributeName + QLatin1Char('=');
    const qsizetype valueStart = find(element, assignment);
    if (valueStart < 0)
        return kNotFound;

    // Everything up to the closing ">" is taken; the only element read this way is one the
    // program wrote itself, with the single attribute asked for.
    QString value = element.mid(valueStart, element.size() - 1 - valueStart);
    value.remove(assignment, Qt::CaseInsensitive);
    value.remove(QLatin1Char('"'));
    return value;
}

QString textBetween(const QString& text, const QString& startMarker, const QString& endMarker)
{
    const qsizetype start = find(text, startMarker);
    if (start < 0)
        return kNotFound;
    const qsizetype end = find(text, endMarker, start);
    if (end < 0)
        return kNotFound;
    // Only the first character of the end marker is included; the style editor relies on
    // this and appends the rest of "</style>" itself.
    return text.mid(start, end - start + 1);
}

QString doubleSingleQuotes(const QString& text)
{
    QString quoted = text;
    return quoted.replace(QLatin1Char('\''), QLatin1String("''"));
}

} // namespace lw
