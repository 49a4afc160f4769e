// The stored form of a recipient condition, as a document file carries it (and as a user may
// have edited it by hand). A form the grammar takes must give a statement the database runs
// with every value bound, and must read back into rows that store and run the same condition.
//
// An input that starts with byte 01 is a form made here from parts instead: a count, then four
// bytes for each comparison (field name, type code, operator, value, each from a list that
// holds the refused ones too: names with "[", "]", a control character, 129 characters; type
// codes and operators beyond their range) and one for each link. The form must be taken exactly
// when every part follows the grammar, and then read as those parts and bind those values.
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
