/*
 * Stores named table layouts as rows of LibTable and carries single layouts to and from library
 * files. Each database operation opens its own connection through openLibrary, runs its statement
 * and lets the connection go; what stays between calls is the version, the path and the last
 * error. Saving checks the name and numbers before it opens the database, because columnValues
 * relies on numbers that convert. Importing parses and checks the file first, then adds a row
 * through insertRow, the same path a new layout takes in save. Exporting does not touch the
 * database.
 */
#include "htmltools/TableLayoutLibrary.h"

#include "common/Numbers.h"
#include "common/SafeFile.h"
#include "database/JetConnection.h"
#include "htmltools/TableLayoutFile.h"
#include "settings/ConfigDatabase.h"

#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QSqlRecord>
#include <algorithm>
#include <memory>

namespace lw {
namespace {

// The order binds insertRow, which puts the name first and then the result of columnValues. A new
// column needs a value there, another "?" in the INSERT and an entry in the UPDATE of save.
const QString kColumns = QStringLiteral(
    "TableName,WidthOfTable,HeightOfTable,CellPadding,CellSpacing,Border,BgColor,TableProperties,"
    "HorizontalPosition,VerticalPosition,nRows,nCols,TRProperties,TDProperties,HorizontalAlign,VerticalAlign,"
    "Details");

// A numeric field as typed: a number under the user's locale, or one written with a decimal
// point (or a lone decimal comma), rounded to the whole number the column keeps.
std::optional<qint16> storedNumber(const QString& typed)
{
    // The user's locale goes first, so a text that is valid both ways has its local meaning.
    std::optional<double> n = strictNumber(typed);
    if (!n) {
        QString pointed = typed;
        // A lone comma is taken as a decimal comma, so "12,5" is tried as "12.5". With a point
        // present or several commas, as in "1,234,567", the text stays as it is.
        if (!pointed.contains(QLatin1Char('.')) && pointed.count(QLatin1Char(',')) == 1)
            pointed.replace(QLatin1Char(','), QLatin1Char('.'));
        n = strictNumber(pointed, QLocale::c());
    }
    return n ? toInt16(*n) : std::nullopt;
}

// An alignment or position as a row holds it; anything but 0..2 is the first entry.
int storedIndex(const QVariant& value)
{
    // A value that is no number also gives 0, so a damaged row can still be loaded.
    bool ok = false;
    const int n = value.toInt(&ok);
    return ok && n >= 0 && n <= 2 ? n : 0;
}

} // namespace

// Only remembers its settings; the database is first opened by an operation. The default path is
// looked up once, here.
TableLayoutLibrary::TableLayoutLibrary(QString programVersion, QString databasePath)
    : m_programVersion(std::move(programVersion))
    , m_databasePath(databasePath.isEmpty() ? configdb::path() : std::move(databasePath))
{
}

namespace {

// Returns null on failure. Since a missing table is created here, even an operation that only
// reads, such as names, can write to the database.
std::unique_ptr<JetConnection> openLibrary(const QString& path, QString* error)
{
    auto db = JetConnection::open(path, error);
    if (!db)
        return nullptr;
    // Files of earlier versions lack the table.
    if (!db->hasTable(QStringLiteral("LibTable")) && !configdb::createLibTable(*db)) {
        *error = QStringLiteral("Config.zk: %1").arg(db->lastError());
        return nullptr;
    }
    return db;
}

// Must test the same fields with the same storedNumber as columnValues, which takes the results
// without looking. The first field that fails is the one reported.
QString numbersError(const TableLayout& layout)
{
    for (const QString& field : {layout.width, layout.height, layout.cellPadding, layout.cellSpacing,
                                 layout.border, layout.rows, layout.columns}) {
        if (!storedNumber(field))
            return QStringLiteral("\"%1\" is not a whole number the table layout can keep.").arg(field);
    }
    return QString();
}

QString nameError(const QString& name)
{
    // The length counts UTF-16 units, so a character outside the basic plane counts as two.
    if (name.size() > TableLayoutLibrary::kMaxNameLength)
        return QStringLiteral("The name of a table layout may have at most %1 characters.")
            .arg(TableLayoutLibrary::kMaxNameLength);
    return QString();
}

// The values of every column but the name, in the order of kColumns. The cell-text alignments
// go crosswise: HorizontalAlign keeps the vertical one.
QVariantList columnValues(const TableLayout& layout)
{
    // Each "*" needs a number to be there; dereferencing an empty optional is undefined behaviour.
    // In save, numbersError has made sure of it; in importFile, readFile has written these fields
    // from 16-bit numbers.
    return {*storedNumber(layout.width),
            *storedNumber(layout.height),
            *storedNumber(layout.cellPadding),
            *storedNumber(layout.cellSpacing),
            *storedNumber(layout.border),
            layout.backgroundColor,
            layout.tableAttributes,
            layout.tableHorizontal,
            layout.tableVertical,
            *storedNumber(layout.rows),
            *storedNumber(layout.columns),
            layout.rowAttributes,
            layout.cellAttributes,
            layout.textVertical,
            layout.textHorizontal,
            tablelayoutfile::detailsText(layout)};
}

QString tooLargeError(const QString& path)
{
    return QStringLiteral("%1\r\nThis file is too large to be a table layout: a library file holds at most "
                          "%2 MB.")
        .arg(path)
        .arg(tablelayoutfile::kMaxFileBytes / (1024 * 1024));
}

// Does not look for an existing row of that name; save does so before it comes here, and
// importFile adds its row regardless.
bool insertRow(JetConnection& db, const TableLayout& layout)
{
    return db.exec(QStringLiteral("INSERT INTO LibTable (%1) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)").arg(kColumns),
                   QVariantList{layout.name} + columnValues(layout));
}

} // namespace

QStringList TableLayoutLibrary::names()
{
    // Cleared first so that the caller can tell an empty library from a failed read: both give an
    // empty list, but only the failure leaves a message.
    m_lastError.clear();
    auto db = openLibrary(m_databasePath, &m_lastError);
    if (!db)
        return {};
    auto rows = db->select(QStringLiteral("SELECT TableName FROM LibTable"));
    if (!rows) {
        m_lastError = QStringLiteral("Config.zk: %1").arg(db->lastError());
        return {};
    }
    QStringList list;
    while (rows->next())
        list += rows->value(0).toString();
    // In the order of a dictionary: "Élan" beside "Elan", before "Prices", whatever the case.
    const auto sortKey = [](const QString& name) {
        // Decomposition splits "É" into "E" and a combining accent. Dropping the accent and
        // folding the case gives "Élan" and "ELAN" the same key, "elan".
        QString key;
        for (const QChar c : name.normalized(QString::NormalizationForm_D)) {
            if (c.category() != QChar::Mark_NonSpacing)
                key += c;
        }
        return key.toCaseFolded();
    };
    // The sort must be stable: names with equal keys then keep the order in which the rows were
    // read.
    std::stable_sort(list.begin(), list.end(),
                     [&](const QString& a, const QString& b) { return sortKey(a) < sortKey(b); });
    return list;
}

std::optional<TableLayout> TableLayoutLibrary::load(const QString& name)
{
    m_lastError.clear();
    auto db = openLibrary(m_databasePath, &m_lastError);
    if (!db)
        return std::nullopt;
    auto rows = db->select(QStringLiteral("SELECT * FROM LibTable WHERE TableName=?"), {name});
    if (!rows) {
        m_lastError = QStringLiteral("Config.zk: %1").arg(db->lastError());
        return std::nullopt;
    }
    // No row of that name is not an error: the result is empty and so is the last error, unlike
    // after a failed query.
    if (!rows->next())
        return std::nullopt;
    // Fetches columns by name, so the column order behind "SELECT *" does not matter. A null
    // column gives an empty text.
    auto text = [&](const char* column) { return rows->value(QLatin1String(column)).toString(); };
    TableLayout layout;
    layout.name = text("TableName");
    layout.width = text("WidthOfTable");
    layout.height = text("HeightOfTable");
    layout.cellPadding = text("CellPadding");
    layout.cellSpacing = text("CellSpacing");
    layout.border = text("Border");
    layout.backgroundColor = text("BgColor");
    layout.tableAttributes = text("TableProperties");
    layout.tableHorizontal = storedIndex(rows->value(QStringLiteral("HorizontalPosition")));
    layout.tableVertical = storedIndex(rows->value(QStringLiteral("VerticalPosition")));
    layout.rows = text("nRows");
    layout.columns = text("nCols");
    layout.rowAttributes = text("TRProperties");
    layout.cellAttributes = text("TDProperties");
    // Crosswise to match columnValues: HorizontalAlign holds the vertical alignment and
    // VerticalAlign the horizontal one. Rows already stored depend on this.
    layout.textVertical = storedIndex(rows->value(QStringLiteral("HorizontalAlign")));
    layout.textHorizontal = storedIndex(rows->value(QStringLiteral("VerticalAlign")));
    tablelayoutfile::setCellsFromDetails(layout, text("Details"));
    return layout;
}

bool TableLayoutLibrary::save(const TableLayout& layout)
{
    m_lastError.clear();
    // Returns false without a message, so a caller that wants to explain this has to test the name
    // itself.
    if (layout.name.isEmpty())
        return false;
    // The checks come before the database is opened, and the numbers are looked at only when the
    // name passes, so one message is left.
    m_lastError = nameError(layout.name);
    if (m_lastError.isEmpty())
        m_lastError = numbersError(layout);
    if (!m_lastError.isEmpty())
        return false;
    auto db = openLibrary(m_databasePath, &m_lastError);
    if (!db)
        return false;

    // The lookup has its own block so that its result set is gone before the UPDATE or INSERT runs
    // on the same connection.
    bool exists = false;
    {
        auto rows = db->select(QStringLiteral("SELECT TableName FROM LibTable WHERE TableName=?"), {layout.name});
        if (!rows) {
            m_lastError = QStringLiteral("Config.zk: %1").arg(db->lastError());
            return false;
        }
        exists = rows->next();
    }
    bool done = false;
    if (exists) {
        // Parameters are bound by position: sixteen column values in the order of the SET list,
        // then the name for the WHERE clause. This is why columnValues leaves the name out.
        done = db->exec(QStringLiteral("UPDATE LibTable SET WidthOfTable=?,HeightOfTable=?,CellPadding=?,"
                                       "CellSpacing=?,Border=?,BgColor=?,TableProperties=?,HorizontalPosition=?,"
                                       "VerticalPosition=?,nRows=?,nCols=?,TRProperties=?,TDProperties=?,"
                                       "HorizontalAlign=?,VerticalAlign=?,Details=? WHERE TableName=?"),
                        columnValues(layout) + QVariantList{layout.name});
    } else {
        done = insertRow(*db, layout);
    }
    if (!done)
        m_lastError = QStringLiteral("Config.zk: %1").arg(db->lastError());
    return done;
}

bool TableLayoutLibrary::remove(const QString& name)
{
    m_lastError.clear();
    auto db = openLibrary(m_databasePath, &m_lastError);
    if (!db)
        return false;
    // "DELETE *" is the Jet dialect of SQL. The result follows the success of the statement;
    // whether a row matched is not looked at.
    if (!db->exec(QStringLiteral("DELETE * FROM LibTable WHERE TableName=?"), {name})) {
        m_lastError = QStringLiteral("Config.zk: %1").arg(db->lastError());
        return false;
    }
    return true;
}

bool TableLayoutLibrary::exportFile(const TableLayout& layout, const QString& path)
{
    // Both refusals come before the file is opened, so an existing file at that path stays as it
    // was.
    m_lastError = writeRefusal(path);
    if (m_lastError.isEmpty())
        m_lastError = tablelayoutfile::unwritableReason(layout);
    if (!m_lastError.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and replaces the target only in commit. A failed write
    // returns before that, and the old file survives.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(tablelayoutfile::fileBytes(layout, m_programVersion)) < 0 || !file.commit()) {
        m_lastError = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

std::optional<QString> TableLayoutLibrary::importFile(const QString& path)
{
    m_lastError.clear();
    // Empty bytes lack the header, so readFile refuses them and hands out its general message. It
    // serves below for a file that cannot be read.
    const QString unreadable = tablelayoutfile::readFile(QByteArray(), m_programVersion).error;
    // A device or a pipe would be read without end, a folder not at all: only a regular file
    // of a layout file's size is opened.
    const QFileInfo info(path);
    // A path that does not exist passes this test and the size test, and is left to the read
    // below.
    if (info.exists() && !info.isFile()) {
        m_lastError = QStringLiteral("%1\r\nThis is not a file: a table layout is imported from a library "
                                     "file (.zklb).")
                          .arg(path);
        return std::nullopt;
    }
    // A file of exactly the limit, 8 MB, is still accepted.
    if (info.size() > tablelayoutfile::kMaxFileBytes) {
        m_lastError = tooLargeError(path);
        return std::nullopt;
    }
    // The file may have grown since it was looked at: never more than a layout file holds.
    bool cut = false;
    const std::optional<QByteArray> bytes = readRegularFile(path, tablelayoutfile::kMaxFileBytes, &cut);
    if (!bytes) {
        m_lastError = unreadable;
        return std::nullopt;
    }
    // A cut file is refused instead of parsed, since its record could end in the middle of the
    // cells and still look complete.
    if (cut) {
        m_lastError = tooLargeError(path);
        return std::nullopt;
    }
    const tablelayoutfile::ReadResult read = tablelayoutfile::readFile(*bytes, m_programVersion);
    if (!read.layout) {
        m_lastError = read.error;
        return std::nullopt;
    }
    // A nameless layout would be a blank entry of the list that no one can load or delete alone.
    if (read.layout->name.isEmpty()) {
        m_lastError = QStringLiteral("%1\r\nThe table layout in this file has no name: the library keeps and "
                                     "finds its layouts by name, so it is not imported.")
                          .arg(path);
        return std::nullopt;
    }
    // The name comes from the file and may be longer than the column holds, so it meets the same
    // limit as in save.
    m_lastError = nameError(read.layout->name);
    if (!m_lastError.isEmpty())
        return std::nullopt;
    // Opened only once the file has passed every check, so a refused file neither changes the
    // database nor causes the table to be created.
    auto db = openLibrary(m_databasePath, &m_lastError);
    if (!db)
        return std::nullopt;
    if (!insertRow(*db, *read.layout)) {
        m_lastError = QStringLiteral("Config.zk: %1").arg(db->lastError());
        return std::nullopt;
    }
    return read.layout->name;
}

} // namespace lw
