#include "sending/PlaceHolders.h"

#include <QSqlField>
#include <QSqlRecord>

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

QString ReplacePlaceHolders(QString text, const QSqlRecord& record, NullField nullField)
{
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        if (field.isNull() && nullField == NullField::Keep)
            continue;
        text.replace('[' + field.name() + ']', placeHolderValue(field), Qt::CaseSensitive);
    }
    return text;
}

} // namespace lw
