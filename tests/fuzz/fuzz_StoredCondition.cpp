// The stored form of a recipient condition, as a document file carries it (and as a user may
// have edited it by hand). A form the grammar takes must give a statement the database runs
// with every value bound, and must read back into rows that store and run the same condition.
//
// An input that starts with byte 01 is a form made here from parts instead: a count, then four
// bytes for each comparison (field name, type code, operator, value, each from a list that
// holds the refused ones too: names with "[", "]", a control character, 129 characters; type
// codes and operators beyond their range) and one for each link. The form must be taken exactly
// when every part follows the grammar, and then read as those parts, bind those values and,
// run on a table the target fills, select the rows those parts select.
#include "FuzzSupport.h"

#include "database/JetConnection.h"
#include "database/JetSql.h"
#include "recipients/ConditionForms.h"

#include <QFile>
#include <QLocale>
#include <QSqlQuery>

#include <memory>
#include <optional>

namespace {

lw::JetConnection& recipientsDatabase()
{
    static const std::unique_ptr<lw::JetConnection> db = [] {
        const QString path = fuzz::scratchFile(QStringLiteral("recipients.sqlite"), QByteArray());
        QFile::remove(path);
        QString error;
        auto created = lw::JetConnection::create(path, &error);
        fuzz::check(created != nullptr, "the scratch database can be created", error);
        // Nothing here needs to survive a crash; every input creates and drops a table.
        QSqlQuery(created->database()).exec(QStringLiteral("PRAGMA journal_mode=MEMORY"));
        QSqlQuery(created->database()).exec(QStringLiteral("PRAGMA synchronous=OFF"));
        return created;
    }();
    return *db;
}

// The field names of the rows, once each: column names compare without regard to the case of
// ASCII letters only.
QStringList columnNames(const lw::ConditionRows& rows)
{
    QStringList names;
    QStringList folded;
    for (const lw::ConditionRow& row : rows) {
        if (row.isLink())
            continue;
        QString key = row.m_field;
        for (QChar& c : key) {
            if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                c = QChar(c.unicode() + 32);
        }
        if (!folded.contains(key)) {
            folded << key;
            names << row.m_field;
        }
    }
    return names;
}

QString paramsText(const QVariantList& params)
{
    QStringList texts;
    for (const QVariant& p : params)
        texts << QString::fromLatin1(p.typeName()) + QLatin1Char(':') + p.toString();
    return texts.join(QStringLiteral(", "));
}

// Runs the condition on a table that has its fields, with a row of Nulls and a row of "1".
void runOnTable(const lw::SqlCondition& sql, const QStringList& columns)
{
    lw::JetConnection& db = recipientsDatabase();
    QStringList declared;
    QStringList bracketed;
    for (const QString& name : columns) {
        bracketed << *lw::jet::bracket(name);
        declared << bracketed.last() + QStringLiteral(" TEXT(255)");
    }
    fuzz::check(db.exec(QStringLiteral("CREATE TABLE [Recipients] (") + declared.join(QLatin1Char(',')) +
                        QLatin1Char(')')),
                "a table with the condition's fields can be made", db.lastError());
    QStringList marks;
    QVariantList ones;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        marks << QStringLiteral("?");
        ones << QStringLiteral("1");
    }
    const QString insert = QStringLiteral("INSERT INTO [Recipients] (") + bracketed.join(QLatin1Char(',')) +
                           QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    fuzz::check(db.exec(insert, QVariantList(columns.size())) && db.exec(insert, ones),
                "rows can be added to the table", db.lastError());
    const bool ran =
        db.select(QStringLiteral("SELECT * FROM [Recipients]") + sql.boundSql, sql.params).has_value();
    const QString error = db.lastError();
    fuzz::check(db.exec(QStringLiteral("DROP TABLE [Recipients]")), "the table can be dropped",
                db.lastError());
    fuzz::check(ran, "the condition runs",
                sql.boundSql + QStringLiteral("\n") + paramsText(sql.params) + QStringLiteral("\n") + error);
}

struct Part
{
    const char* text;
    bool valid;
};

// Field names: usable ones, and those the grammar refuses.
const QString& longName(int size)
{
    static const QString names[2] = {QString(128, QLatin1Char('n')), QString(129, QLatin1Char('n'))};
    return names[size - 128];
}
QString fieldName(quint8 choice, bool* valid)
{
    static const Part names[] = {{"Age", true},       {"City of birth", true}, {"\u00c9l\u00e8ve", true},
                                 {"a.b-c", true},     {"a[b", false},          {"a]b", false},
                                 {"", false},         {"tab\there", false},    {"a\u00a7b", false},
                                 {"a\u00a3b", false}, {"\u0001", false}};
    const int count = int(std::size(names));
    const int i = choice % (count + 2);
    if (i >= count) {
        *valid = i == count; // 128 characters at most
        return longName(i == count ? 128 : 129);
    }
    *valid = names[i].valid;
    return QString::fromUtf8(names[i].text);
}

struct TypeCode
{
    const char* text;
    std::optional<int> code;
};
const TypeCode kTypes[] = {{"4", 4},       {"10", 10},  {"8", 8},         {"1", 1},      {"7", 7},
                           {"12", 12},     {"0004", 4}, {"32767", 32767}, {"32768", {}}, {"-32768", -32768},
                           {"-32769", {}}, {"1.0", {}}, {"+4", {}},       {"", {}},      {"1234567", {}}};

const Part kOperators[] = {{"0", true},  {"1", true},   {"2", true},  {"3", true},
                           {"4", false}, {"-1", false}, {"01", true}, {"x", false}};

// Values, and the types that take them.
struct Value
{
    const char* text;
    bool text_;  // a text or memo field takes it
    bool number; // every other type but dates takes it
    bool date;
    QVariant asNumber;
};
const Value kValues[] = {
    {"Z\u00fcrich", true, false, false, {}},
    {"a'b", true, false, false, {}},
    {"", true, false, false, {}},
    {"30", true, true, false, qlonglong(30)},
    {"2.5", true, true, false, 2.5},
    {"-3", true, true, false, qlonglong(-3)},
    {"0", true, true, false, qlonglong(0)},
    {"2024-01-15", true, false, true, {}},
    {"2024-13-01", true, false, false, {}},
    {"#2024-01-15#", true, false, false, {}},
    {"Null", true, true, true, {}},
    {"null", true, true, true, {}},
    {"a\u00a7b", false, false, false, {}},
    {"a\u00a3b", false, false, false, {}},
    {"abc", true, false, false, {}},
};

struct Expected
{
    QString field;
    int type = 0;
    int operatorIndex = 0;
    QString value;
    std::optional<QVariant> parameter;
};

// The day and time as a count of days, for comparing points in time.
double days(int year, int month, int day, int seconds = 0)
{
    return double(QDate(year, month, day).toJulianDay()) + seconds / 86400.0;
}

// A value of the table a built condition runs on, and what it is, stated here rather than asked
// of the program: whether a yes/no comparison takes it as yes (a number but 0, a text of such a
// number, "True"), and the point in time a date comparison reads in it (none for what is no
// date, or no day of the calendar).
struct TableValue
{
    QVariant stored;
    bool yes = false;
    std::optional<double> when;
};

const QList<TableValue>& tableValues()
{
    static const QList<TableValue> values{
        {QVariant(), false, {}},
        {QVariant(QStringLiteral("Z\u00fcrich")), false, {}},
        {QVariant(QStringLiteral("z\u00fcRICH")), false, {}},
        {QVariant(QStringLiteral("\u00e9t\u00e9")), false, {}},
        {QVariant(QStringLiteral("a'b")), false, {}},
        {QVariant(QStringLiteral("A'B")), false, {}},
        {QVariant(QStringLiteral("")), false, {}},
        {QVariant(QStringLiteral("abc")), false, {}},
        {QVariant(QStringLiteral("ABD")), false, {}},
        {QVariant(QStringLiteral("Null")), false, {}},
        {QVariant(QStringLiteral("True")), true, {}},
        {QVariant(QStringLiteral("30")), true, {}},
        {QVariant(QStringLiteral("-3")), true, {}},
        {QVariant(QStringLiteral("0")), false, {}},
        {QVariant(qlonglong(30)), true, {}},
        {QVariant(qlonglong(29)), true, {}},
        {QVariant(qlonglong(31)), true, {}},
        {QVariant(2.5), true, {}},
        {QVariant(2.4), true, {}},
        {QVariant(qlonglong(-3)), true, {}},
        {QVariant(qlonglong(0)), false, {}},
        {QVariant(qlonglong(1)), true, {}},
        {QVariant(qlonglong(-1)), true, {}},
        {QVariant(QStringLiteral("2024-01-15")), false, days(2024, 1, 15)},
        {QVariant(QStringLiteral("2024-01-15 00:00:00")), false, days(2024, 1, 15)},
        {QVariant(QStringLiteral("2024-01-14")), false, days(2024, 1, 14)},
        {QVariant(QStringLiteral("2024-01-16 08:30:00")), false, days(2024, 1, 16, 8 * 3600 + 30 * 60)},
        {QVariant(QStringLiteral("2024-02-30")), false, {}},
        {QVariant(QStringLiteral("2024-13-01")), false, {}},
    };
    return values;
}

// The table's rows: the value of column `column` in row `row` (from 0). Each column takes every
// value twice, in two orders of its own, so comparisons of different fields meet in many pairs.
const TableValue& tableValue(int row, int column)
{
    const QList<TableValue>& values = tableValues();
    const int count = int(values.size());
    const int step = row < count ? 11 : 5;
    return values.at((row + step * column) % count);
}

int tableRowCount()
{
    return 2 * int(tableValues().size());
}

// Whether a comparison holds for a value. The table's columns have no declared type, so the
// database converts nothing: Null compares with nothing, a number comes before any text, numbers
// compare as numbers and texts without regard to case. A yes/no field compares as -1 (yes) or 0
// (no, Null included); a date field as a point in time, and a value that is no date compares with
// nothing. The operators are "=", "<>", ">" and "<", the field's value on the left.
bool holds(const Expected& e, const TableValue& value)
{
    if (!e.parameter)
        return (e.operatorIndex == 0) == value.stored.isNull();
    int order = 0; // of the field's value to the condition's
    if (e.type == 1) {
        order = (value.yes ? -1 : 0) - int(e.parameter->toLongLong());
    } else if (e.type == 8) {
        if (!value.when)
            return false;
        const QDate day = QDate::fromString(e.value, QStringLiteral("yyyy-MM-dd"));
        const double when = days(day.year(), day.month(), day.day());
        order = *value.when < when ? -1 : *value.when > when ? 1 : 0;
    } else if (value.stored.isNull()) {
        return false;
    } else {
        const bool leftIsText = value.stored.typeId() == QMetaType::QString;
        const bool rightIsText = e.parameter->typeId() == QMetaType::QString;
        if (leftIsText != rightIsText) {
            order = leftIsText ? 1 : -1;
        } else if (leftIsText) {
            order = value.stored.toString().compare(e.parameter->toString(), Qt::CaseInsensitive);
        } else {
            const double left = value.stored.toDouble();
            const double right = e.parameter->toDouble();
            order = left < right ? -1 : left > right ? 1 : 0;
        }
    }
    switch (e.operatorIndex) {
    case 0:
        return order == 0;
    case 1:
        return order != 0;
    case 2:
        return order > 0;
    default:
        return order < 0;
    }
}

// Runs the built condition on a table of the target's own and checks the rows it selects
// against those the comparisons and links select: AND binds before OR, as in SQL.
void checkSelectedRows(const lw::SqlCondition& sql, const QList<Expected>& comparisons,
                       const QList<int>& links, const QString& stored)
{
    QStringList columns;
    for (const Expected& e : comparisons) {
        if (!columns.contains(e.field))
            columns << e.field;
    }
    lw::JetConnection& db = recipientsDatabase();
    QStringList bracketed;
    for (const QString& name : columns)
        bracketed << *lw::jet::bracket(name);
    fuzz::check(db.exec(QStringLiteral("CREATE TABLE [Recipients] (") + bracketed.join(QLatin1Char(',')) +
                        QLatin1Char(')')),
                "a table with the condition's fields can be made", db.lastError());
    QStringList rowMarks;
    QVariantList values;
    const QString marks = QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(','));
    QList<qlonglong> expected;
    for (int row = 0; row < tableRowCount(); ++row) {
        rowMarks << QStringLiteral("(") + marks + QStringLiteral(")");
        for (int column = 0; column < columns.size(); ++column)
            values << tableValue(row, column).stored;
        bool anyGroup = false;
        bool group = true;
        for (int i = 0; i < comparisons.size(); ++i) {
            const Expected& comparison = comparisons.at(i);
            const bool holdsHere = holds(comparison, tableValue(row, int(columns.indexOf(comparison.field))));
            if (i > 0 && links.at(i - 1) == 1) {
                anyGroup = anyGroup || group;
                group = holdsHere;
            } else {
                group = group && holdsHere;
            }
        }
        if (anyGroup || group)
            expected << row + 1;
    }
    fuzz::check(db.exec(QStringLiteral("INSERT INTO [Recipients] (") + bracketed.join(QLatin1Char(',')) +
                            QStringLiteral(") VALUES ") + rowMarks.join(QLatin1Char(',')),
                        values),
                "the rows can be added to the table", db.lastError());
    auto query = db.select(QStringLiteral("SELECT rowid FROM [Recipients]") + sql.boundSql +
                               QStringLiteral(" ORDER BY rowid"),
                           sql.params);
    const bool ran = query.has_value();
    const QString error = db.lastError();
    QList<qlonglong> selected;
    while (query && query->next())
        selected << query->value(0).toLongLong();
    query.reset();
    fuzz::check(db.exec(QStringLiteral("DROP TABLE [Recipients]")), "the table can be dropped",
                db.lastError());
    fuzz::check(ran, "the condition runs", sql.boundSql + QLatin1Char('\n') + error);
    const auto listed = [](const QList<qlonglong>& rows) {
        QStringList texts;
        for (const qlonglong row : rows) {
            const TableValue& first = tableValue(int(row - 1), 0);
            texts << QString::number(row) + QLatin1Char(':') + first.stored.toString();
        }
        return texts.join(QStringLiteral(", "));
    };
    fuzz::check(selected == expected, "the condition selects the rows its parts select",
                stored + QLatin1Char('\n') + sql.boundSql + QLatin1Char('\n') + paramsText(sql.params) +
                    QStringLiteral("\nselected: ") + listed(selected) + QStringLiteral("\nexpected: ") +
                    listed(expected));
}

// Builds a form from its parts: whether the grammar takes it, the comparisons it holds and the
// links between them.
void checkBuiltForm(const QByteArray& input)
{
    const auto byte = [&input](int i) { return i < input.size() ? quint8(input[i]) : quint8(0); };
    const int count = byte(1) % 4;
    QString stored;
    bool valid = true;
    QList<Expected> comparisons;
    QList<int> links;
    for (int i = 0; i < count; ++i) {
        const int at = 2 + 5 * i;
        if (i > 0) {
            static const Part linkParts[] = {{"0", true}, {"1", true}, {"2", false}, {"", false}};
            const Part& link = linkParts[byte(at - 1) % 4];
            stored += QChar(0x00a3) + QString::fromLatin1(link.text) + QChar(0x00a3);
            valid = valid && link.valid;
            links << QString::fromLatin1(link.text).toInt();
        }
        bool nameValid = false;
        const QString field = fieldName(byte(at), &nameValid);
        const TypeCode& type = kTypes[byte(at + 1) % std::size(kTypes)];
        const Part& op = kOperators[byte(at + 2) % std::size(kOperators)];
        const Value& value = kValues[byte(at + 3) % std::size(kValues)];
        const QString valueText = QString::fromUtf8(value.text);
        const bool isNull = valueText.compare(QStringLiteral("Null"), Qt::CaseInsensitive) == 0;
        const int code = type.code.value_or(0);
        const bool textual = code == 10 || code == 12;
        const int operatorIndex = QString::fromLatin1(op.text).toInt();
        bool fits = textual ? value.text_ : code == 8 ? value.date : value.number;
        if (isNull)
            fits = operatorIndex <= 1;
        valid = valid && nameValid && type.code && op.valid && fits;
        stored += field + QChar(0x00a7) + QString::fromLatin1(type.text) + QChar(0x00a7) +
                  QString::fromLatin1(op.text) + QChar(0x00a7) + valueText;
        Expected e{field, code, operatorIndex, isNull ? QStringLiteral("Null") : valueText, std::nullopt};
        if (!isNull) {
            if (textual)
                e.parameter = valueText;
            else if (code == 8)
                e.parameter = valueText + QStringLiteral(" 00:00:00");
            else if (code == 1)
                e.parameter = qlonglong(value.asNumber.toDouble() != 0 ? -1 : 0);
            else
                e.parameter = value.asNumber;
        }
        comparisons << e;
    }

    using namespace lw::condition;
    fuzz::check(isStoredCondition(stored) == valid,
                "the grammar takes a form exactly when its parts follow it", stored);
    lw::ConditionRows rows;
    fuzz::check(readStoredCondition(stored, rows) == valid,
                "the reader takes a form exactly when the grammar does", stored);
    if (!valid)
        return;
    QStringList wrong;
    fuzz::check(rows.size() == (count == 0 ? 0 : 2 * count - 1), "a row for each comparison and link",
                stored);
    QVariantList params;
    for (int i = 0; i < count; ++i) {
        const lw::ConditionRow& row = rows.at(2 * i);
        const Expected& e = comparisons.at(i);
        if (row.isLink() || row.m_field != e.field || row.m_type.toInt() != e.type ||
            row.m_operator.toInt() != e.operatorIndex || row.m_value != e.value)
            wrong << QStringLiteral("comparison %1: %2 %3 %4 %5")
                         .arg(i)
                         .arg(row.m_field, row.m_type, row.m_operator, row.m_value);
        if (i > 0 &&
            (!rows.at(2 * i - 1).isLink() || rows.at(2 * i - 1).m_operator.toInt() != links.at(i - 1)))
            wrong << QStringLiteral("link %1: %2").arg(i).arg(rows.at(2 * i - 1).m_operator);
        if (e.parameter)
            params << *e.parameter;
    }
    fuzz::check(wrong.isEmpty(), "each part is read as written",
                stored + QLatin1Char('\n') + wrong.join(QLatin1Char('\n')));
    const lw::SqlCondition sql = sqlFromStoredCondition(stored);
    const auto typed = [](const QVariantList& values) {
        QStringList texts;
        for (const QVariant& v : values)
            texts << QString::fromLatin1(v.typeName()) + QLatin1Char(':') + v.toString();
        return texts.join(QStringLiteral(", "));
    };
    fuzz::check(typed(sql.params) == typed(params), "each value is bound as its type takes it",
                stored + QLatin1Char('\n') + typed(sql.params) + QLatin1Char('\n') + typed(params));
    // The text the user is shown names each field and link in turn.
    qsizetype at = 0;
    for (int i = 0; i < count && at >= 0; ++i) {
        if (i > 0)
            at = sql.text.indexOf(links.at(i - 1) ? QStringLiteral(" OR ") : QStringLiteral(" AND "), at);
        if (at >= 0)
            at = sql.text.indexOf(QStringLiteral(" [") + comparisons.at(i).field + QLatin1Char(']'), at);
    }
    fuzz::check(at >= 0 && sql.text.count(QStringLiteral(" AND ")) == links.count(0) &&
                    sql.text.count(QStringLiteral(" OR ")) == links.count(1),
                "the condition names each field and link as written", sql.text);
    if (count > 0)
        checkSelectedRows(sql, comparisons, links, stored);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lw::condition;
    if (size > 0 && data[0] == 1) {
        checkBuiltForm(fuzz::bytes(data, size));
        return 0;
    }
    const QString stored = QString::fromUtf8(fuzz::bytes(data, size));

    lw::ConditionRows rows;
    const bool grammatical = isStoredCondition(stored);
    fuzz::check(readStoredCondition(stored, rows) == grammatical, "the reader takes what the grammar takes");
    fuzz::check(grammatical || rows.isEmpty(), "a refused form gives no rows");
    const lw::SqlCondition sql = sqlFromStoredCondition(stored);
    fuzz::check(sql.isEmpty() == (stored.isEmpty() || !grammatical), "a form the grammar takes gives SQL",
                sql.text);
    if (sql.isEmpty())
        return 0;
    fuzz::check(sql.canRun(), "a form the grammar takes can run", sql.error);
    runOnTable(sql, columnNames(rows));

    // Shown in the condition editor and stored again, the rows keep the condition's meaning.
    const auto again = toStoredCondition(rows, QLocale::c());
    fuzz::check(again.has_value(), "the rows read can be stored again", stored);
    const lw::SqlCondition sqlAgain = sqlFromStoredCondition(*again);
    fuzz::check(sqlAgain.boundSql == sql.boundSql && sqlAgain.params == sql.params,
                "the rows stored again run the same condition",
                sql.boundSql + QLatin1Char('\n') + paramsText(sql.params) + QLatin1Char('\n') +
                    sqlAgain.boundSql + QLatin1Char('\n') + paramsText(sqlAgain.params));
    const lw::SqlCondition fromRows = toSqlCondition(rows, QLocale::c());
    fuzz::check(fromRows.canRun() && fromRows.boundSql == sql.boundSql && fromRows.params == sql.params,
                "the rows run the condition they were read from",
                sql.boundSql + QLatin1Char('\n') + paramsText(sql.params) + QLatin1Char('\n') +
                    fromRows.boundSql + QLatin1Char('\n') + paramsText(fromRows.params) + QLatin1Char('\n') +
                    fromRows.error);
    return 0;
}
