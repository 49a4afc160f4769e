#include "sending/PlaceHolders.h"

#include <QSqlField>
#include <QSqlRecord>

#include <algorithm>

namespace lw {

QString placeHolderValue(const QSqlField& field)
{
    const QVariant value = field.value();
    if (value.isNull())
        return {};
    // Yes/no columns hold -1 and 0; the merge has always written them as words.
    if (field.metaType().id() == QMetaType::Bool)
        return value.toLongLong() != 0 ||
                       value.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                   ? QStringLiteral("True")
                   : QStringLiteral("False");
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

} // namespace

QString ReplacePlaceHolders(QString text, const QSqlRecord& record, NullField nullField)
{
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
