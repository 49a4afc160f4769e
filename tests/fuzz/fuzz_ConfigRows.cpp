// The rows of Config.zk, the program's own database, as another SQLite tool may leave them:
// the versions that have run on it, the SMTP login, the tag library and the stored table
// layouts, with any text in them, stored as text or as bytes, in tables declared the program's
// way or with SQLite's plain types. The start-up and the libraries read them; whatever they
// hold, nothing breaks, and every value that is valid reads back as it was written.
//
// Input: a byte of options, then the values cut at NUL bytes: version number, version date,
// version note, login name, password, two tags with their descriptions, then a table layout's
// name, width, rows, columns, colour, cell details and alignment, and then its height, cell
// padding, cell spacing, border, table, row and cell attributes, and three bytes that choose
// the other three alignments. Each column of the layout holds a value of its own, so a value
// read from another column shows.
#include "FuzzSupport.h"

#include "database/JetConnection.h"
#include "htmltools/TableLayoutLibrary.h"
#include "settings/ConfigDatabase.h"
#include "settings/SecretBox.h"
#include "settings/SettingsRecord.h"
#include "settings/TagLibrary.h"
#include "shell/Startup.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <optional>

namespace {

enum Field
{
    kOptions,
    kVersion,
    kVersionDate,
    kVersionNote,
    kUserName,
    kPassword,
    kTag1,
    kDescription1,
    kTag2,
    kDescription2,
    kLayoutName,
    kWidth,
    kRows,
    kColumns,
    kColour,
    kDetails,
    kAlignment,
    kHeight,
    kPadding,
    kSpacing,
    kBorder,
    kTableAttributes,
    kRowAttributes,
    kCellAttributes,
    kOtherAlignments,
    kFieldCount
};

const QString kConnection = QStringLiteral("fuzz-config-rows");

// The tables as a tool that knows only SQLite's own types makes them.
const char* const kPlainTables[] = {
    "CREATE TABLE Version (NumVersion TEXT, DateVersion TEXT, Description TEXT)",
    "CREATE TABLE ConnectionSMTP (SMTPUserName TEXT, SMTPPassword TEXT)",
    "CREATE TABLE LibTag (NumTag INTEGER, Tag TEXT, Description TEXT)",
    "CREATE TABLE LibTable (TableName TEXT, WidthOfTable INTEGER, HeightOfTable INTEGER, CellPadding "
    "INTEGER, "
    "CellSpacing INTEGER, Border INTEGER, BgColor TEXT, HorizontalPosition INTEGER, VerticalPosition "
    "INTEGER, "
    "TableProperties TEXT, nRows INTEGER, nCols INTEGER, HorizontalAlign INTEGER, VerticalAlign INTEGER, "
    "TRProperties TEXT, TDProperties TEXT, Details TEXT)",
};

struct Rows
{
    QList<QByteArray> values;
    quint8 options = 0;
    bool asBytes(int field) const { return (options & 1) && field % 2 == 0; }
    // A value as the other tool binds it: text, or (for some) the bytes as they are.
    QVariant value(int field) const
    {
        const QByteArray& bytes = values.at(field);
        return asBytes(field) ? QVariant(bytes.isNull() ? QByteArray("", 0) : bytes) : QVariant(text(field));
    }
    // Never Null: an empty value is an empty text, as a tool writes one.
    QString text(int field) const
    {
        const QString text = QString::fromUtf8(values.at(field));
        return text.isNull() ? QStringLiteral("") : text;
    }
};

bool exec(QSqlDatabase& db, const QString& sql, const QVariantList& params = {})
{
    QSqlQuery query(db);
    if (!query.prepare(sql))
        return false;
    for (const QVariant& value : params)
        query.addBindValue(value);
    return query.exec();
}

// Config.zk as the other tool writes it; false when SQLite itself refuses.
bool writeConfig(const Rows& rows)
{
    QFile::remove(lw::configdb::path());
    bool ok = true;
    {
        // The program's own file, its tables declared through its database layer, or one a
        // tool made with SQLite's plain types.
        const bool programsFile = rows.options & 2;
        const bool withTags = rows.options & 4;
        const bool withLayouts = rows.options & 8;
        if (programsFile &&
            !lw::configdb::createConfigDb({rows.text(kVersion), QDate(2006, 9, 13), rows.text(kVersionNote)}))
            return false;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
        db.setDatabaseName(lw::configdb::path());
        ok = db.open();
        for (int i = 0; ok && !programsFile && i < 4; ++i) {
            if (i == 3 && !withLayouts)
                continue;
            ok = exec(db, QString::fromLatin1(kPlainTables[i]));
        }
        if (!programsFile) {
            ok = ok && exec(db, QStringLiteral("INSERT INTO Version VALUES (?,?,?)"),
                            {rows.value(kVersion), rows.value(kVersionDate), rows.value(kVersionNote)});
        }
        if (!(rows.options & 16)) {
            ok = ok && exec(db, QStringLiteral("INSERT INTO ConnectionSMTP VALUES (?,?)"),
                            {rows.value(kUserName), rows.value(kPassword)});
        }
        if (withTags) {
            // In the table's order or the other way round; NumTag gives the order.
            const bool reversed = rows.options & 32;
            ok = ok && exec(db, QStringLiteral("INSERT INTO LibTag VALUES (?,?,?)"),
                            {reversed ? 2 : 1, rows.value(reversed ? kTag2 : kTag1),
                             rows.value(reversed ? kDescription2 : kDescription1)});
            ok = ok && exec(db, QStringLiteral("INSERT INTO LibTag VALUES (?,?,?)"),
                            {reversed ? 1 : 2, rows.value(reversed ? kTag1 : kTag2),
                             rows.value(reversed ? kDescription1 : kDescription2)});
        }
        if (withLayouts) {
            const QVariant alignment =
                rows.options & 64 ? QVariant(rows.text(kAlignment).toInt()) : rows.value(kAlignment);
            // The other alignments as tools write them: numbers in and out of 0..2, texts, Null.
            static const QVariantList alignments{0,
                                                 1,
                                                 2,
                                                 3,
                                                 -1,
                                                 QStringLiteral("1"),
                                                 QStringLiteral("x"),
                                                 QVariant(QMetaType(QMetaType::Int)),
                                                 QStringLiteral("2")};
            const QByteArray choices = rows.values.at(kOtherAlignments);
            const auto other = [&](int i) {
                return alignments.at((i < choices.size() ? quint8(choices.at(i)) : i) % alignments.size());
            };
            ok =
                ok &&
                exec(db,
                     QStringLiteral("INSERT INTO LibTable (TableName, WidthOfTable, nRows, nCols, BgColor, "
                                    "Details, HorizontalPosition, VerticalPosition, HorizontalAlign, "
                                    "VerticalAlign, HeightOfTable, CellPadding, CellSpacing, Border, "
                                    "TableProperties, TRProperties, TDProperties) VALUES "
                                    "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                     {rows.value(kLayoutName), rows.value(kWidth), rows.value(kRows), rows.value(kColumns),
                      rows.value(kColour), rows.value(kDetails), alignment, other(0), other(1), other(2),
                      rows.value(kHeight), rows.value(kPadding), rows.value(kSpacing), rows.value(kBorder),
                      rows.value(kTableAttributes), rows.value(kRowAttributes), rows.value(kCellAttributes)});
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(kConnection);
    return ok;
}

// The values of the first row a query gives, read without the program.
QVariantList rawValues(const QString& sql)
{
    QVariantList values;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
        db.setDatabaseName(lw::configdb::path());
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql) && query.next()) {
                for (int i = 0; i < query.record().count(); ++i)
                    values << query.value(i);
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(kConnection);
    return values;
}

// A text read back as written: the text itself, or the bytes read as UTF-8.
bool readsBack(const QString& read, const Rows& rows, int field)
{
    return read == rows.text(field);
}

QStringList rawRow(const QString& sql)
{
    QStringList texts;
    for (const QVariant& value : rawValues(sql))
        texts << value.toString();
    return texts;
}

// An alignment as stored: 0, 1 or 2 as a whole number or as the text of one (leading zeros
// allowed); any other whole number, Null or a text without digits is the first entry. Nothing for what lies
// between (a fraction, digits among blanks), whose index is only bound to 0..2.
std::optional<int> storedAlignment(const QVariant& value)
{
    static const QRegularExpression wholeNumber(QStringLiteral("^-?[0-9]+$"));
    static const QRegularExpression anyDigit(QStringLiteral("[0-9]"));
    if (value.isNull())
        return 0;
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return value.toLongLong() >= 0 && value.toLongLong() <= 2 ? value.toInt() : 0;
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString text = value.toString();
        if (wholeNumber.match(text).hasMatch()) {
            bool ok = false;
            const qlonglong n = text.toLongLong(&ok);
            return ok && n >= 0 && n <= 2 ? int(n) : 0;
        }
        if (!anyDigit.match(text).hasMatch())
            return 0;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

QString joined(const QStringList& texts)
{
    return texts.join(QStringLiteral(" | "));
}

// The cell grid a Details text gives, by the stored form's rule: items cut at each "µ", each
// "row,column§cell" (the first "§" ends the position, the first "," in it parts row from
// column, and the cell is all that follows, "§" included); a later item wins, and an item
// without both marks or with a row or column outside 1..100 fills nothing. The cells it does
// not fill are plain ("0§0§0"). Positions written as decimal digits alone are worked out here;
// an item whose position is written otherwise (a sign, blanks, "&H", an exponent...) may have
// filled any one cell, which then holds one of `elsewhere`.
struct DetailsCells
{
    QStringList cells;
    QStringList elsewhere;
};

DetailsCells cellsByRule(const QString& details)
{
    constexpr int kSide = 100;
    DetailsCells out;
    for (int i = 0; i < kSide * kSide; ++i)
        out.cells << QStringLiteral("0\u00a70\u00a70");
    if (details.isEmpty())
        return out;
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    // Digits alone: the number, or 0 (outside the grid) when it is far past it.
    const auto number = [](const QString& text) {
        const QString significant = QString(text).remove(QRegularExpression(QStringLiteral("^0+")));
        return significant.size() > 4 ? 0 : significant.toInt();
    };
    for (const QString& item : details.split(QChar(0x00b5))) {
        const qsizetype mark = item.indexOf(QChar(0x00a7));
        const qsizetype comma = mark < 0 ? -1 : item.left(mark).indexOf(QLatin1Char(','));
        if (comma < 0)
            continue;
        const QString rowText = item.left(comma);
        const QString columnText = item.mid(comma + 1, mark - comma - 1);
        const QString cell = item.mid(mark + 1);
        if (!digits.match(rowText).hasMatch() || !digits.match(columnText).hasMatch()) {
            out.elsewhere << cell;
            continue;
        }
        const int row = number(rowText);
        const int column = number(columnText);
        if (row >= 1 && row <= kSide && column >= 1 && column <= kSide)
            out.cells[(row - 1) * kSide + (column - 1)] = cell;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    lw::SettingsRecord& settings = lw::appSettings();
    static const bool versionSet = [&settings] {
        lw::startup::setVersionInfo(settings);
        return true;
    }();
    Q_UNUSED(versionSet)

    Rows rows;
    rows.values = fuzz::fields(data, size, kFieldCount);
    rows.options = rows.values.at(kOptions).isEmpty() ? 0 : quint8(rows.values.at(kOptions).at(0));
    if (!writeConfig(rows))
        return 0;

    // The start-up: the version of this run recorded once, the login read as stored.
    settings.m_smtpUserName.clear();
    settings.m_smtpPassword.clear();
    const bool started = lw::startup::loadConfigDatabase(settings) == lw::startup::Outcome::Continue;
    fuzz::check(started, "the start-up reads a file of these tables");
    {
        auto db = lw::JetConnection::open(lw::configdb::path());
        fuzz::check(db != nullptr, "the file opens again after the start-up");
        const auto again = lw::configdb::upgradeForVersion(
            *db, {settings.m_version, settings.m_versionDate, settings.m_versionDescription});
        fuzz::check(again && !*again, "the version of this run is known after its start-up");
    }
    const QString password = rows.text(kPassword);
    if (rows.options & 16) {
        fuzz::check(settings.m_smtpUserName.isEmpty() && settings.m_smtpPassword.isEmpty(),
                    "no login row gives no login");
    } else if (!lw::secret::isProtected(password)) {
        // An old clear password is read as it stands.
        fuzz::check(
            readsBack(settings.m_smtpUserName, rows, kUserName) && settings.m_smtpPassword == password,
            "the login reads back as written", settings.m_smtpUserName + QLatin1Char('\n') + password);
    }

    // The tag library, in NumTag order; an empty one is the default tags.
    QString error;
    const auto tags = lw::taglib::loadTagLibrary(&error);
    fuzz::check(tags.has_value(), "the tag library reads", error);
    QStringList read;
    for (const auto& tag : *tags)
        read << tag.tag << tag.description;
    const QStringList written = (rows.options & 4) ? QStringList{rows.text(kTag1), rows.text(kDescription1),
                                                                 rows.text(kTag2), rows.text(kDescription2)}
                                                   : QStringList();
    QStringList defaults;
    for (const auto& tag : lw::taglib::defaultTags())
        defaults << tag.tag << tag.description;
    fuzz::check(read == (written.isEmpty() ? defaults : written), "the tags read back as written, in order",
                joined(read) + QLatin1Char('\n') + joined(written));

    // The table layouts: the name listed, the row read back as written where it is valid.
    lw::TableLayoutLibrary library(settings.m_version);
    const QStringList names = library.names();
    fuzz::check(library.lastError().isEmpty(), "the layout library reads", library.lastError());
    if (!(rows.options & 8)) {
        fuzz::check(names.isEmpty(), "a file without layouts lists none", joined(names));
        return 0;
    }
    const QString name = rows.text(kLayoutName);
    fuzz::check(names == QStringList{name}, "the stored layout is listed by its name", joined(names));
    // SQLite never finds bytes by a text: a name stored as bytes is listed only.
    if (rows.asBytes(kLayoutName))
        return 0;
    const auto layout = library.load(name);
    fuzz::check(layout.has_value(), "the stored layout loads by its name",
                name + QLatin1Char('\n') + library.lastError());
    const QStringList texts{layout->name, layout->backgroundColor, layout->tableAttributes,
                            layout->rowAttributes, layout->cellAttributes};
    const QStringList writtenTexts{name, rows.text(kColour), rows.text(kTableAttributes),
                                   rows.text(kRowAttributes), rows.text(kCellAttributes)};
    fuzz::check(texts == writtenTexts, "the layout's texts read back as written",
                joined(texts) + QLatin1Char('\n') + joined(writtenTexts));
    // The numbers as SQLite keeps them: a text that reads as a number in an INTEGER column
    // becomes that number.
    const QStringList stored = rawRow(QStringLiteral(
        "SELECT WidthOfTable, HeightOfTable, CellPadding, CellSpacing, Border, nRows, nCols FROM LibTable"));
    const QStringList loaded{layout->width,  layout->height, layout->cellPadding, layout->cellSpacing,
                             layout->border, layout->rows,   layout->columns};
    fuzz::check(loaded == stored, "the layout's numbers read back as stored",
                joined(loaded) + QLatin1Char('\n') + joined(stored));
    fuzz::check(layout->cells.size() == lw::TableLayout::kMaxRows * lw::TableLayout::kMaxColumns,
                "the cell grid keeps its size");
    const DetailsCells cells = cellsByRule(rows.text(kDetails));
    QStringList wrongCells;
    qsizetype otherCells = 0;
    for (qsizetype i = 0; i < cells.cells.size(); ++i) {
        const QString read = layout->cells.value(i);
        if (read == cells.cells.at(i))
            continue;
        if (cells.elsewhere.contains(read) && ++otherCells <= cells.elsewhere.size())
            continue;
        wrongCells << QStringLiteral("row %1 column %2: %3, expected %4")
                          .arg(i / 100 + 1)
                          .arg(i % 100 + 1)
                          .arg(read, cells.cells.at(i));
    }
    fuzz::check(wrongCells.isEmpty(), "the cells read back as the details give them",
                rows.text(kDetails) + QLatin1Char('\n') + wrongCells.join(QLatin1Char('\n')));
    // The text alignments go crosswise: HorizontalAlign holds the vertical one.
    const QVariantList storedAlignments = rawValues(QStringLiteral(
        "SELECT HorizontalPosition, VerticalPosition, VerticalAlign, HorizontalAlign FROM LibTable"));
    const QList<int> alignments{layout->tableHorizontal, layout->tableVertical, layout->textHorizontal,
                                layout->textVertical};
    for (int i = 0; i < 4; ++i) {
        const auto expected = storedAlignment(storedAlignments.value(i));
        fuzz::check(expected ? alignments[i] == *expected : alignments[i] >= 0 && alignments[i] <= 2,
                    "each alignment reads as its column holds it",
                    QStringLiteral("alignment %1 read as %2 from ").arg(i).arg(alignments[i]) +
                        storedAlignments.value(i).toString());
    }
    return 0;
}
