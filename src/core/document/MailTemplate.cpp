#include "document/MailTemplate.h"

#include "text/TextTable.h"

#include <QStringList>

namespace lw {

QString newHtmlDocumentTemplate()
{
    using text::LoadResString;
    return QStringList{
        QStringLiteral("<html>"),
        LoadResString(319),
        QStringLiteral(" <head>"),
        QStringLiteral("     <META NAME=\"GENERATOR\" CONTENT=\"Tavin - Letterwind\">"),
        QStringLiteral(" </head>"),
        LoadResString(320),
        LoadResString(321),
        QStringLiteral(" <body bgcolor=\"#ffffff\">"),
        QString(),
        QString(),
        QStringLiteral("</body>"),
        LoadResString(322),
        QStringLiteral("</html>"),
    }
        .join(QLatin1String("\r\n"));
}

QString newHtmlWorkingCopyStub()
{
    return QStringLiteral("<html>\r\n</html>\r\n");
}

} // namespace lw
