/*
 * Turns the result text of a database test into what a document window shows and warns about. The
 * description is filled in whatever the outcome, while a warning arises solely for a document that
 * has a condition. The document comes in as const, so its condition stays as it was read.
 */
#include "document/LoadedDataSource.h"

#include "recipients/DataSourceCatalog.h"

#include "common/Numbers.h"
#include "common/PathHelpers.h"
#include "document/MailDocumentData.h"
#include "text/TextTable.h"

namespace lw {
namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kKept =
    QStringLiteral("The recipient condition of this document has been kept; check it before sending.");

} // namespace

LoadedDataSource LoadedDataSource::fromTestResult(const MailDocumentData& doc, const QString& testResult)
{
    using text::loadText;
    LoadedDataSource loaded;
    const bool succeeded = testResult.startsWith(QLatin1Char('0'));
    loaded.isShown = succeeded;
    loaded.caption =
        datasource::dataSourceCaption(doc.m_databasePath, doc.m_databaseTable, doc.m_emailField);

    // Without a condition there is nothing to warn about, even after a failed test; isShown alone
    // then carries the failure.
    if (doc.m_sqlCondition.isEmpty())
        return loaded;
    // Splits at the first semicolon, so "-1;a;b" gives the detail "a;b"; without a semicolon the
    // detail is empty.
    const qsizetype separator = testResult.indexOf(QLatin1Char(';'));
    const QString detail = separator < 0 ? QString() : testResult.mid(separator + 1);
    if (succeeded) {
        // A count that could not be read selects nobody as far as anyone can tell.
        if (leadingNumber(detail) == 0)
            loaded.warning = QStringLiteral("The recipient condition of this document selects no address at "
                                            "the moment.") +
                             kCrLf + kKept;
        return loaded;
    }
    loaded.warningTitle = loadText(testResult.startsWith(QLatin1String("-1")) ? 389 : 390);
    loaded.warning = QStringLiteral("The data source of this document could not be checked:") + kCrLf +
                     detail + kCrLf + kKept;
    return loaded;
}

} // namespace lw
