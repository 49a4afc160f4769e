#include "recipients/DataSourceCatalog.h"

#include "common/PathHelpers.h"
#include "database/JetConnection.h"
#include "text/TextTable.h"

#include <QDir>

namespace lw::datasource {

QStringList databaseFilePatterns()
{
    return {QStringLiteral("*.mdb"), QStringLiteral("*.qes"),    QStringLiteral("*.lst"),
            QStringLiteral("*.db"),  QStringLiteral("*.sqlite"), QStringLiteral("*.sqlite3")};
}

bool isDatabaseFileName(const QString& fileName)
{
    return !fileName.isEmpty() && QDir::match(databaseFilePatterns(), fileName);
}

std::optional<QStringList> recipientTables(const QString& dbPath, QString* error)
{
    const auto db = JetConnection::open(dbPath, error);
    if (!db)
        return std::nullopt;
    QStringList names = db->tables() + db->views();
    // Case matters: a user table called "msysNotes" is the user's own.
    names.removeIf([](const QString& n) { return n.startsWith(QLatin1String("MSys"), Qt::CaseSensitive); });
    return names;
}

std::optional<QStringList> recipientFields(const QString& dbPath, const QString& table, QString* error)
{
    const auto db = JetConnection::open(dbPath, error);
    if (!db)
        return std::nullopt;
    const QList<JetField> fields = db->fields(table);
    // Every table and view has a column, so an empty answer means the name could not be read.
    if (fields.isEmpty()) {
        if (error)
            *error = QStringLiteral("The database \"%1\" has no table or query \"%2\" that can be read.")
                         .arg(dbPath, table);
        return std::nullopt;
    }
    QStringList names;
    names.reserve(fields.size());
    for (const JetField& f : fields)
        names.append(f.name);
    return names;
}

QString dataSourceCaption(const QString& dbPath, const QString& table, const QString& field)
{
    using text::loadText;
    const QString crLf = QStringLiteral("\r\n");
    return loadText(188) + fileNameOf(dbPath) + crLf + loadText(189) + table + crLf +
           loadText(190) + field;
}

} // namespace lw::datasource
