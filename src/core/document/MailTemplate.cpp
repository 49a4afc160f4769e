/*
 * Supplies the fixed starting texts of a new HTML document, mixing literal lines with entries from
 * the text table.
 */
#include "document/MailTemplate.h"

#include "text/TextTable.h"

#include <QStringList>

namespace lw {

QString newHtmlDocumentTemplate()
{
    using text::loadText;
    // The two empty entries give two blank lines inside the body element; join puts breaks only
    // between entries.
    return QStringList{
        QStringLiteral("<html>"),
        loadText(319),
        QStringLiteral(" <head>"),
        QStringLiteral("     <META NAME=\"GENERATOR\" CONTENT=\"Tavin - Letterwind\">"),
        QStringLiteral(" </head>"),
        loadText(320),
        loadText(321),
        QStringLiteral(" <body bgcolor=\"#ffffff\">"),
        QString(),
        QString(),
        QStringLiteral("</body>"),
        loadText(322),
        QStringLiteral("</html>"),
    }
        .join(QLatin1String("\r\n"));
}

QString newHtmlWorkingCopyStub()
{
    return QStringLiteral("<html>\r\n</html>\r\n");
}

} // namespace lw
