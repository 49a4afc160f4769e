#include "sending/PlaceHolders.h"

#include "database/JetSql.h"

#include <QSqlField>
#include <QSqlRecord>

#include <algorithm>
#include <optional>

namespace lw {

QString placeHolderValue(const QSqlField& field)
{
    const QVariant value = field.value();
    if (value.isNull())
        return {};
    // Yes/no columns hold -1 or 1 for yes and 0 for no; the merge has always written them as
    // words, read the way conditions read them.
    if (field.metaType().id() == QMetaType::Bool)
        return jet::isYes(value) ? QStringLiteral("True") : QStringLiteral("False");
    return value.toString();
}

namespace {

// Where the text holds "[name]" with no bracket inside: the only place-holders it can hold of
// names without brackets. As (start, length) of each name.
QList<std::pair<qsizetype, qsizetype>> bracketedNames(const QString& text)
{
    QList<std::pair<qsizetype, qsizetype>> names;
    for (qsizetype open = text.indexOf(QLatin1Char('[')); open >= 0;) {
        const qsizetype next = text.indexOf(QLatin1Char('['), open + 1);
        const qsizetype close = text.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0)
            break;
        if (next < 0 || close < next)
            names.append({open + 1, close - open - 1});
        open = next;
    }
    return names;
}

// The merge in one pass over the text, for the common case where it gives what replacing
// field by field gives: the text's brackets alternate, opening first (so every place-holder
// stands alone and no replacement can join text into a new one), and no value put in holds a
// bracket (so none brings a place-holder of its own). Nothing when that is not the case.
std::optional<QString> mergeInOnePass(const QString& text, const QSqlRecord& record, NullField nullField)
{
    QString out;
    qsizetype copied = 0;
    qsizetype open = -1;
    const QChar* chars = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = chars[i];
        if (c == QLatin1Char('[')) {
            if (open >= 0)
                return std::nullopt;
            open = i;
        } else if (c == QLatin1Char(']')) {
            if (open < 0)
                return std::nullopt;
            const QStringView name(chars + open + 1, i - open - 1);
            for (int f = 0; f < record.count(); ++f) {
                if (record.fieldName(f) != name || (nullField == NullField::Keep && record.isNull(f)))
                    continue;
                const QString value = placeHolderValue(record.field(f));
                if (value.contains(QLatin1Char('[')) || value.contains(QLatin1Char(']')))
                    return std::nullopt;
                if (out.isEmpty())
                    out.reserve(text.size() + text.size() / 4);
                out.append(QStringView(chars + copied, open - copied)).append(value);
                copied = i + 1;
                break;
            }
            open = -1;
        }
    }
    if (copied == 0)
        return text;
    out.append(QStringView(chars + copied, text.size() - copied));
    return out;
}

} // namespace

QString replacePlaceHolders(QString text, const QSqlRecord& record, NullField nullField)
{
    if (auto merged = mergeInOnePass(text, record, nullField))
        return *merged;

    // The record's fields are tried in turn, as always; what is new is only that a field whose
    // place-holder the text does not hold is passed over without searching the whole text.
    auto names = bracketedNames(text);
    for (int i = 0; i < record.count(); ++i) {
        const QString name = record.fieldName(i);
        bool present = false;
        if (name.contains(QLatin1Char('[')) || name.contains(QLatin1Char(']'))) {
            present = text.contains('[' + name + ']');
        } else {
            present = std::any_of(names.cbegin(), names.cend(), [&](const auto& at) {
                return QStringView(text).mid(at.first, at.second) == name;
            });
        }
        if (!present)
            continue;
        const QSqlField field = record.field(i);
        if (field.isNull() && nullField == NullField::Keep)
            continue;
        text.replace('[' + name + ']', placeHolderValue(field), Qt::CaseSensitive);
        // The value may bring place-holders of later fields with it.
        names = bracketedNames(text);
    }
    return text;
}

} // namespace lw
