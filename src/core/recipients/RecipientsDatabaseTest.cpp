#include "recipients/RecipientsDatabaseTest.h"

#include "common/Numbers.h"
#include "common/Prompter.h"
#include "database/JetConnection.h"
#include "database/JetSql.h"
#include "recipients/UnreadableDates.h"
#include "text/TextTable.h"

namespace lw {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString filterFailure(const QString& why, const QString& statement)
{
    return QStringLiteral("-1;") + why + kCrLf + kCrLf + statement;
}

QString unusableName(const QString& name)
{
    return QStringLiteral("The name \"%1\" cannot be used in a statement.").arg(name);
}

// What a box adds about the rows whose date fields the condition cannot read, so the user knows
// they are left out: nothing when there are none, or when they cannot be counted (the test
// itself has passed).
QString unreadableDatesPart(const QString& path, const QString& table, const SqlCondition& sql)
{
    if (sql.dateFields.isEmpty())
        return QString();
    const auto db = JetConnection::open(path);
    if (!db)
        return QString();
    const auto found = condition::findUnreadableDates(*db, table, sql);
    if (!found || found->isEmpty())
        return QString();
    return kCrLf + kCrLf + condition::unreadableDatesNote(*found);
}

} // namespace

QString testRecipientsQuery(const QString& strDbPath, const QString& strTable, const QString& strEmailField,
                  const SqlCondition& condition)
{
    QString openError;
    const auto db = JetConnection::open(strDbPath, &openError);
    if (!db)
        return QStringLiteral("-2;") + openError;

    const QString testStatement = "Select * From [" + strTable + ']' + condition.text;
    const auto table = jet::bracket(strTable);
    if (!table)
        return filterFailure(unusableName(strTable), testStatement);
    if (!condition.canRun())
        return filterFailure(condition.error, testStatement);
    if (!db->select("Select * From " + *table + condition.boundSql, condition.params))
        return filterFailure(db->lastError(), testStatement);

    // The condition is valid. A count that cannot be taken (a table without the chosen e-mail
    // field, say) finds no address: the caller says that none is selected.
    const QString valid = QStringLiteral("0;");
    const auto field = jet::bracket(strEmailField);
    if (!field)
        return valid;
    auto count = db->select("SELECT Count(" + *field + ") AS CountOfMail FROM " + *table + condition.boundSql,
                            condition.params);
    if (!count || !count->next())
        return valid;
    return valid + QString::number(count->value(0).toLongLong());
}

qint16 checkRecipientsQuery(bool isShowSuccess, const QString& strDbPath, const QString& strTable,
                  const QString& strEmailField, const SqlCondition& condition)
{
    using text::loadText;
    const QString result = testRecipientsQuery(strDbPath, strTable, strEmailField, condition);
    const qsizetype split = result.indexOf(';');
    const QString code = result.left(split);
    // Everything behind the first ";" is shown: error texts and statements may hold ";" too.
    const QString rest = result.mid(split + 1);

    if (leadingNumber(code) == 0) {
        if (leadingNumber(rest) == 0) {
            Prompter::tell(loadText(386) + kCrLf + loadText(388) +
                               unreadableDatesPart(strDbPath, strTable, condition),
                           Prompter::Icon::Exclamation);
            return -1;
        }
        if (isShowSuccess)
            Prompter::tell(loadText(386) + kCrLf + rest + loadText(387) +
                               unreadableDatesPart(strDbPath, strTable, condition),
                           Prompter::Icon::Information);
        return 0;
    }
    if (code == QLatin1String("-1"))
        Prompter::tell(rest, Prompter::Icon::Exclamation, loadText(389));
    else
        Prompter::tell(rest, Prompter::Icon::Critical, loadText(390));
    return -2;
}

} // namespace lw
