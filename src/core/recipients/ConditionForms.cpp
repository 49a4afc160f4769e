#include "recipients/ConditionForms.h"

#include "database/JetSql.h"
#include "recipients/ConditionTables.h"
#include "recipients/ConditionValue.h"
#include "recipients/UnreadableDates.h"

#include <QList>
#include <QRegularExpression>

namespace lw::condition {
namespace {

constexpr QChar kLinkMark(0x00A3); // "£"
constexpr QChar kPartMark(0x00A7); // "§"
const QString kNull = QStringLiteral("Null");

// One piece of a stored form that follows the grammar.
struct StoredPiece
{
    bool isLink = false;
    int index = 0; // link index, or operator index of a comparison
    QString field;
    int type = 0;
    QString value;
};

// Type codes and indexes are 16-bit whole numbers in decimal.
std::optional<int> wholeNumber(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^-?[0-9]{1,6}$"));
    if (!re.match(text).hasMatch())
        return std::nullopt;
    const int value = text.toInt();
    if (value < -32768 || value > 32767)
        return std::nullopt;
    return value;
}

bool isRowOperator(int index)
{
    return index >= 0 && index <= kLastRowOperator;
}

bool isLinkIndex(int index)
{
    return index >= 0 && index <= kLastLink;
}

QString doubledQuotes(const QString& text)
{
    return QString(text).replace('\'', QStringLiteral("''"));
}

// The part of the statement that runs for one comparison; both SQL builders go through here,
// so a condition rebuilt from its stored form runs exactly as the rows it came from.
void appendRunnable(SqlCondition& out, const QString& bracketedField, int type, int operatorIndex,
                    const std::optional<QVariant>& parameter)
{
    if (!parameter) {
        out.boundSql += ' ' + bracketedField +
                        (operatorIndex == 0 ? QStringLiteral(" Is Null") : QStringLiteral(" Is Not Null"));
        return;
    }
    QString compared = bracketedField;
    QString placeHolder = QStringLiteral("?");
    if (type == jet::kBoolean) {
        // Yes is any value but 0 (-1 from this program, 1 from other tools); a Null yes/no
        // field is no, as the desktop engine could never hold anything else.
        compared = QLatin1String(jet::kYesNoFunction) + '(' + bracketedField + ')';
    } else if (type == jet::kDate) {
        // Dates compare as points in time, whether the field holds a day alone
        // ("2020-01-15"), a day and a time, or a time with a "T" between; a value that is no
        // date is selected by no comparison (see UnreadableDates).
        compared = readableDateSql(bracketedField);
        placeHolder = QStringLiteral("julianday(?)");
        const QString field = bracketedField.mid(1, bracketedField.size() - 2);
        if (!out.dateFields.contains(field))
            out.dateFields.append(field);
        if (out.dateFieldsByBranch.isEmpty())
            out.dateFieldsByBranch.append(QStringList());
        if (!out.dateFieldsByBranch.last().contains(field))
            out.dateFieldsByBranch.last().append(field);
    }
    out.boundSql += ' ' + compared + ' ' + operatorText(operatorIndex) + ' ' + placeHolder;
    out.params.append(*parameter);
}

void appendLink(SqlCondition& out, const QString& shown, int linkIndex)
{
    out.text += ' ' + shown;
    out.boundSql += ' ' + linkText(linkIndex);
    if (linkIndex == kOrLink) {
        // The branch before it may have compared no date at all: it is a branch all the same.
        if (out.dateFieldsByBranch.isEmpty())
            out.dateFieldsByBranch.append(QStringList());
        out.dateFieldsByBranch.append(QStringList());
    }
}

void fail(SqlCondition& out, const QString& why)
{
    if (out.error.isEmpty())
        out.error = why;
}

// Null in any letter case, as the condition editor reads it (a form edited by hand may spell it
// so): the rows read from a form must run the condition the form runs.
bool isNullWord(const QString& value)
{
    return value.compare(kNull, Qt::CaseInsensitive) == 0;
}

// What a stored value may be for its type and operator.
bool storedValueFits(int type, int operatorIndex, const QString& value)
{
    if (isNullWord(value))
        return operatorIndex <= 1; // only "=" and "<>" have an "Is" form
    return parameterValue(type, value, ValueSource::Stored).has_value();
}

std::optional<QList<StoredPiece>> parseStored(const QString& stored)
{
    QList<StoredPiece> pieces;
    if (stored.isEmpty())
        return pieces;
    const QStringList parts = stored.split(kLinkMark);
    if (parts.size() % 2 == 0)
        return std::nullopt; // a link at either end, or two in a row
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        StoredPiece piece;
        if (i % 2 == 1) {
            if (part != QLatin1String("0") && part != QLatin1String("1"))
                return std::nullopt;
            piece.isLink = true;
            piece.index = part.toInt();
            pieces.append(piece);
            continue;
        }
        const QStringList fields = part.split(kPartMark);
        if (fields.size() != 4 || !jet::bracket(fields.at(0)))
            return std::nullopt;
        const auto type = wholeNumber(fields.at(1));
        const auto operatorIndex = wholeNumber(fields.at(2));
        if (!type || !operatorIndex || !isRowOperator(*operatorIndex) ||
            !storedValueFits(*type, *operatorIndex, fields.at(3)))
            return std::nullopt;
        piece.field = fields.at(0);
        piece.type = *type;
        piece.index = *operatorIndex;
        piece.value = isNullWord(fields.at(3)) ? kNull : fields.at(3);
        pieces.append(piece);
    }
    return pieces;
}

} // namespace

SqlCondition toSqlCondition(const ConditionRows& rows, const QLocale& locale)
{
    SqlCondition out;
    if (rows.isEmpty())
        return out;
    for (const ConditionRow& row : rows) {
        if (row.isLink()) {
            const auto index = wholeNumber(row.m_operator);
            const bool known = index && isLinkIndex(*index);
            appendLink(out, known ? linkText(*index) : QString(), known ? *index : 0);
            if (!known)
                fail(out, QStringLiteral("\"%1\" is not a link.").arg(row.m_operator));
            continue;
        }
        const auto type = wholeNumber(row.m_type);
        const auto operatorIndex = wholeNumber(row.m_operator);
        const int typeCode = type.value_or(0);
        const int index = operatorIndex.value_or(-1);
        const QString value = resolvedValue(typeCode, row.m_value);
        const QString shownField = " [" + row.m_field + ']';
        const bool isNull = value == kNull;
        const bool isKeyWord = value != row.m_value || isNull;

        std::optional<QVariant> parameter;
        if (isNull) {
            out.text += shownField + operatorText(index + kNullOffset) + ' ' + value + ' ';
        } else if (isKeyWord) {
            out.text += shownField + operatorText(index) + ' ' + value + ' ';
            parameter = parameterValue(typeCode, value, ValueSource::Entered, locale);
        } else {
            const QString delimiter = delimiterFor(qint16(typeCode));
            out.text += shownField + operatorText(index) + delimiter + doubledQuotes(value) + delimiter;
            parameter = parameterValue(typeCode, value, ValueSource::Entered, locale);
        }

        const auto bracketed = jet::bracket(row.m_field);
        if (!bracketed) {
            fail(out, QStringLiteral("The field name \"%1\" cannot be used.").arg(row.m_field));
        } else if (!type) {
            fail(out, QStringLiteral("\"%1\" is not a field type.").arg(row.m_type));
        } else if (!operatorIndex || !isRowOperator(index)) {
            fail(out, QStringLiteral("\"%1\" is not an operator.").arg(row.m_operator));
        } else if (isNull && index > 1) {
            fail(out,
                 QStringLiteral("The operator \"%1\" cannot be used with Null.").arg(operatorText(index)));
        } else if (!isNull && !parameter) {
            fail(
                out,
                QStringLiteral("The value \"%1\" does not suit the field \"%2\".").arg(row.m_value, row.m_field));
        } else {
            appendRunnable(out, *bracketed, typeCode, index, parameter);
        }
    }
    out.text.prepend(QStringLiteral(" WHERE "));
    out.boundSql.prepend(QStringLiteral(" WHERE"));
    return out;
}

std::optional<QString> toStoredCondition(const ConditionRows& rows, const QLocale& locale)
{
    QString stored;
    for (const ConditionRow& row : rows) {
        const auto operatorIndex = wholeNumber(row.m_operator);
        if (!operatorIndex)
            return std::nullopt;
        if (row.isLink()) {
            stored += kLinkMark + QString::number(*operatorIndex) + kLinkMark;
            continue;
        }
        const auto type = wholeNumber(row.m_type);
        if (!type)
            return std::nullopt;
        QString value = resolvedValue(*type, row.m_value);
        if (*type == jet::kDate && value != kNull) {
            // Stored in one form, so the file reads back the same under any locale.
            const auto when = value.contains('#') ? std::nullopt : enteredDate(value, locale);
            if (!when)
                return std::nullopt;
            value = storedDateText(*when);
        }
        for (const QString& text : {row.m_field, value}) {
            if (text.contains(kLinkMark) || text.contains(kPartMark))
                return std::nullopt;
        }
        stored += row.m_field + kPartMark + QString::number(*type) + kPartMark +
                  QString::number(*operatorIndex) + kPartMark + value;
    }
    // What cannot be read back as it was written is not written at all.
    if (!isStoredCondition(stored))
        return std::nullopt;
    return stored;
}

bool readStoredCondition(const QString& storedCondition, ConditionRows& rows)
{
    const auto pieces = parseStored(storedCondition);
    if (!pieces)
        return false;
    for (const StoredPiece& piece : *pieces) {
        if (piece.isLink) {
            rows.append(ConditionRow::link(piece.index));
            continue;
        }
        QString value = piece.value;
        // Dates from files written before are shown as they are now stored.
        if (piece.type == jet::kDate && value != kNull)
            value = storedDateText(*storedDate(value));
        rows.append(ConditionRow::comparison(piece.field, piece.type, piece.index, value));
    }
    return true;
}

SqlCondition sqlFromStoredCondition(const QString& storedCondition)
{
    SqlCondition out;
    const auto pieces = parseStored(storedCondition);
    if (!pieces || pieces->isEmpty())
        return out;
    for (const StoredPiece& piece : *pieces) {
        if (piece.isLink) {
            appendLink(out, linkText(piece.index), piece.index);
            continue;
        }
        const QString shownField = " [" + piece.field + ']';
        std::optional<QVariant> parameter;
        if (piece.value == kNull) {
            out.text += shownField + operatorText(piece.index + kNullOffset) + ' ' + kNull + ' ';
        } else {
            parameter = parameterValue(piece.type, piece.value, ValueSource::Stored);
            QString delimiter = QStringLiteral(" ");
            QString value = piece.value;
            if (piece.type == jet::kText || piece.type == jet::kMemo) {
                delimiter = QStringLiteral("'");
                value = doubledQuotes(value);
            } else if (piece.type == jet::kDate) {
                delimiter = QStringLiteral("#");
            }
            out.text += shownField + operatorText(piece.index) + delimiter + value + delimiter;
        }
        appendRunnable(out, *jet::bracket(piece.field), piece.type, piece.index, parameter);
    }
    out.text.prepend(QStringLiteral(" WHERE "));
    out.boundSql.prepend(QStringLiteral(" WHERE"));
    return out;
}

bool isStoredCondition(const QString& storedCondition)
{
    return parseStored(storedCondition).has_value();
}

} // namespace lw::condition
