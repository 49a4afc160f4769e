// The stored form of a recipient condition, as a document file carries it (and as a user may
// have edited it by hand). A form the grammar takes must give a statement the database runs
// with every value bound, and must read back into rows that store and run the same condition.
#include "FuzzSupport.h"

#include "database/JetConnection.h"
#include "database/JetSql.h"
#include "recipients/ConditionForms.h"

#include <QFile>
#include <QLocale>
#include <QSqlQuery>

#include <memory>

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
    const bool ran = db.select(QStringLiteral("SELECT * FROM [Recipients]") + sql.boundSql, sql.params).has_value();
    const QString error = db.lastError();
    fuzz::check(db.exec(QStringLiteral("DROP TABLE [Recipients]")), "the table can be dropped", db.lastError());
    fuzz::check(ran, "the condition runs", sql.boundSql + QStringLiteral("\n") + paramsText(sql.params) +
                                               QStringLiteral("\n") + error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lw::condition;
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
                sql.boundSql + QLatin1Char('\n') + paramsText(sql.params) + QLatin1Char('\n') + sqlAgain.boundSql +
                    QLatin1Char('\n') + paramsText(sqlAgain.params));
    const lw::SqlCondition fromRows = toSqlCondition(rows, QLocale::c());
    fuzz::check(fromRows.canRun() && fromRows.boundSql == sql.boundSql && fromRows.params == sql.params,
                "the rows run the condition they were read from",
                sql.boundSql + QLatin1Char('\n') + paramsText(sql.params) + QLatin1Char('\n') + fromRows.boundSql +
                    QLatin1Char('\n') + paramsText(fromRows.params) + QLatin1Char('\n') + fromRows.error);
    return 0;
}
