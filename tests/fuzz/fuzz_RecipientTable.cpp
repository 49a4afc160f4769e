// The recipients of a mailing as a run takes them from the user's table: a table another SQLite
// tool made (columns named rowid, _rowid_ or oid, an INTEGER PRIMARY KEY, other primary keys,
// WITHOUT ROWID) holding rows as such tools write them (Nulls, numbers as text, bytes, yes/no as
// 1, 0 or -1, dates as YYYY-MM-DD text), selected under a condition of one or two comparisons.
// Every row that meets the condition comes once, by the key that names it, and reads back by
// that key; no other row comes. A table whose rows cannot be told apart is refused.
//
// Input: the table's layout, the type of its number column, the condition (how many
// comparisons, their link, each a kind and a value), the case of the table's name; then seven
// bytes per row: its address, name, number, yes/no, date and two bytes for its key columns.
// What meets the condition is worked out here from the values stored, read back without the
// program.
#include "FuzzSupport.h"

#include "recipients/ConditionForms.h"
#include "sending/RecipientTable.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <array>
#include <optional>

namespace {

const QString kConnection = QStringLiteral("fuzz-recipient-table");
const QString kTable = QStringLiteral("Recipients");
constexpr int kMaxRows = 64;
constexpr int kHeaderBytes = 8;
constexpr int kRowBytes = 7;

// How a table names its rows.
struct Layout
{
    const char* columns;    // the columns besides the common ones
    const char* tail;       // what follows the column list
    const char* rowIdAlias; // a name that still means the row id, or "" when columns took all three
    QStringList keyColumns; // without such a name: the primary key, in its order
    bool refused;           // no key at all
};

// Ident is this target's own count of the rows, to tell which row came back.
const char* const kCommonColumns =
    "Ident INTEGER, Email TEXT, Name TEXT, Amount %1, TavIsSent BOOLEAN, Day DATE";

const std::array<Layout, 12> kLayouts = {{
    {"", "", "rowid", {}, false},
    {"rowid TEXT", "", "_rowid_", {}, false},
    {"ROWID INTEGER, _rowid_", "", "oid", {}, false},
    {"rowid, _Rowid_ TEXT, OID INTEGER", "", "", {}, true},
    {"rowid, _rowid_, oid, Code INTEGER PRIMARY KEY", "", "", {"Code"}, false},
    {"rowid, _rowid_, oid, Code TEXT PRIMARY KEY", "", "", {"Code"}, false},
    {"Code TEXT PRIMARY KEY", " WITHOUT ROWID", "", {"Code"}, false},
    {"Code TEXT, Part INTEGER, PRIMARY KEY (Part, Code)", " WITHOUT ROWID", "", {"Part", "Code"}, false},
    {"oid TEXT, rowid, _rowid_, Code PRIMARY KEY", "", "", {"Code"}, false},
    {"Code INTEGER PRIMARY KEY", "", "rowid", {}, false},
    {"rowid, _rowid_, oid, Code TEXT, Part, PRIMARY KEY (Code, Part)", "", "", {"Code", "Part"}, false},
    {"Code TEXT PRIMARY KEY, oid", "", "rowid", {}, false},
}};

const char* const kAmountTypes[] = {"INTEGER", "LONG", "DOUBLE", "NUMERIC"};

QVariant blob(const char* bytes)
{
    return QVariant(QByteArray(bytes));
}

QVariant null()
{
    return QVariant(QMetaType(QMetaType::QString));
}

// The values other tools write into each column.
QVariant emailValue(int choice, int ident)
{
    switch (choice % 5) {
    case 0:
        return null();
    case 1:
        return blob("x@example.org");
    case 2:
        return QStringLiteral("");
    default:
        return QStringLiteral("r%1@example.org").arg(ident);
    }
}

const QVariantList& namePool()
{
    static const QVariantList pool{null(),
                                   QStringLiteral("anna"),
                                   QStringLiteral("Anna"),
                                   QStringLiteral("ANNA"),
                                   QStringLiteral("anna "),
                                   QStringLiteral("bob"),
                                   QStringLiteral("\u00c9mile"),
                                   QStringLiteral("\u00e9MILE"),
                                   QStringLiteral("\u03a9mega"),
                                   QStringLiteral(""),
                                   QVariant(42),
                                   QStringLiteral("42"),
                                   QStringLiteral("Null"),
                                   QStringLiteral("o'hara")};
    return pool;
}

const QVariantList& amountPool()
{
    static const QVariantList pool{null(),
                                   QVariant(0),
                                   QVariant(5),
                                   QVariant(-3),
                                   QVariant(12),
                                   QVariant(2.5),
                                   QStringLiteral("12"),
                                   QStringLiteral("007"),
                                   QStringLiteral("-3"),
                                   QStringLiteral("2.50"),
                                   QVariant(qlonglong(1) << 40),
                                   QStringLiteral("5")};
    return pool;
}

const QVariantList& yesNoPool()
{
    static const QVariantList pool{null(),
                                   QVariant(0),
                                   QVariant(1),
                                   QVariant(-1),
                                   QStringLiteral("1"),
                                   QStringLiteral("0"),
                                   QStringLiteral("-1"),
                                   QStringLiteral("True"),
                                   QStringLiteral("false"),
                                   QStringLiteral("TRUE"),
                                   QStringLiteral("tRuE"),
                                   QStringLiteral("yes"),
                                   QVariant(2),
                                   QVariant(0.5)};
    return pool;
}

const QVariantList& dayPool()
{
    static const QVariantList pool{null(),
                                   QStringLiteral("2024-01-15"),
                                   QStringLiteral("2024-01-16"),
                                   QStringLiteral("2023-12-31"),
                                   QStringLiteral("2024-02-30"),
                                   QStringLiteral("2024-01-15 08:00:00"),
                                   QStringLiteral("2024-01-14T23:59"),
                                   QStringLiteral("15/01/2024"),
                                   QStringLiteral(""),
                                   QVariant(20240115),
                                   QStringLiteral("2024-1-15"),
                                   QStringLiteral("2024-01-15xyz")};
    return pool;
}

// Primary key values: texts that differ only in case, a number and the same number as text,
// bytes, Null, and numbers enough for a key that takes numbers only.
const QVariantList& codePool()
{
    static const QVariantList pool{null(),
                                   QStringLiteral("a"),
                                   QStringLiteral("A"),
                                   QStringLiteral("b"),
                                   QVariant(1),
                                   QStringLiteral("1"),
                                   QVariant(1.5),
                                   blob("a"),
                                   QStringLiteral("\u00e9"),
                                   QStringLiteral("\u00c9"),
                                   QVariant(2),
                                   QStringLiteral("c"),
                                   QVariant(3),
                                   QVariant(-5),
                                   QStringLiteral("7"),
                                   QVariant(qlonglong(1) << 40),
                                   QVariant(0),
                                   QVariant(100)};
    return pool;
}

// The values of the columns that took a row id's name (and of Part): few, so that they repeat
// and clash with the row ids.
const QVariantList& shadowPool()
{
    static const QVariantList pool{
        null(), QVariant(1), QVariant(2), QStringLiteral("1"), QStringLiteral("x"), QVariant(3)};
    return pool;
}

QVariant pick(const QVariantList& pool, quint8 choice)
{
    return pool.at(choice % pool.size());
}

// One comparison of the condition, as its stored form writes it, and how a row meets it.
enum class Column
{
    Name,
    Amount,
    YesNo,
    Day,
};

struct Comparison
{
    Column column;
    int operatorIndex; // "=", "<>", ">", "<"
    QString value;     // as stored
};

const char* const kNameValues[] = {"anna", "\u00c9MILE", "\u03c9MEGA", "", "42", "zed", "Null", "o'hara"};
const char* const kAmountValues[] = {"0", "5", "12", "-3", "7", "2.5", "Null", "1099511627776"};
// Stored forms hold the truth words resolved: 0 for no, any other number for yes.
const char* const kYesNoValues[] = {"0", "-1", "1", "2", "Null", "0.0"};
const char* const kDayValues[] = {"2024-01-15", "2024-01-16", "2023-12-31", "Null", "2024-01-14"};

template <std::size_t N> QString choose(const char* const (&values)[N], quint8 choice)
{
    return QString::fromUtf8(values[choice % N]);
}

Comparison comparison(quint8 kind, quint8 value)
{
    Comparison c;
    c.operatorIndex = (kind / 4) % 4;
    switch (kind % 4) {
    case 0:
        // Texts are offered "=" and "<>" alone.
        c = {Column::Name, c.operatorIndex % 2, choose(kNameValues, value)};
        break;
    case 1:
        c = {Column::Amount, c.operatorIndex, choose(kAmountValues, value)};
        break;
    case 2:
        c = {Column::YesNo, c.operatorIndex % 2, choose(kYesNoValues, value)};
        break;
    default:
        c = {Column::Day, c.operatorIndex, choose(kDayValues, value)};
        break;
    }
    // Null has an "Is" and an "Is Not" only.
    if (c.value == QLatin1String("Null"))
        c.operatorIndex %= 2;
    return c;
}

QString storedForm(const Comparison& c)
{
    static const char* const names[] = {"Name", "Amount", "TavIsSent", "Day"};
    static const int types[] = {10, 4, 1, 8};
    const int column = int(c.column);
    return QString::fromLatin1(names[column]) + QChar(0x00A7) + QString::number(types[column]) +
           QChar(0x00A7) + QString::number(c.operatorIndex) + QChar(0x00A7) + c.value;
}

// A row's values read back as SQLite keeps them.
struct Row
{
    int ident = 0;
    QVariant email, name, amount, yesNo, day;
    QVariantList key; // the row id, or the primary key's values
};

std::optional<double> number(const QVariant& v)
{
    if (v.isNull())
        return std::nullopt;
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return double(v.toLongLong());
    case QMetaType::Double:
        return v.toDouble();
    case QMetaType::QString: {
        bool ok = false;
        const double d = v.toString().toDouble(&ok);
        return ok ? std::optional<double>(d) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Yes is any number but 0, or the text "True" in any case; Null and other texts are no.
bool isYes(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString &&
        v.toString().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
        return true;
    const auto n = number(v);
    return n && *n != 0;
}

// A day written year-month-day that the calendar has, with the times other tools add.
std::optional<QDateTime> dayOf(const QVariant& v)
{
    if (v.isNull() || v.typeId() != QMetaType::QString)
        return std::nullopt;
    static const QRegularExpression re(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})(?:[ T]([0-9]{2}):([0-9]{2})(?::([0-9]{2}))?)?$"));
    const auto m = re.match(v.toString());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

template <typename T> bool compared(const T& a, const T& b, int operatorIndex)
{
    switch (operatorIndex) {
    case 0:
        return a == b;
    case 1:
        return a != b;
    case 2:
        return a > b;
    default:
        return a < b;
    }
}

bool meets(const Row& row, const Comparison& c)
{
    const QVariant& v = c.column == Column::Name     ? row.name
                        : c.column == Column::Amount ? row.amount
                        : c.column == Column::YesNo  ? row.yesNo
                                                     : row.day;
    if (c.value.compare(QStringLiteral("Null"), Qt::CaseInsensitive) == 0)
        return (c.operatorIndex == 0) == v.isNull();
    switch (c.column) {
    case Column::Name:
        // Texts compare without regard to case; a Null is neither equal nor different.
        if (v.isNull() || v.typeId() != QMetaType::QString)
            return false;
        return compared(v.toString().compare(c.value, Qt::CaseInsensitive), 0, c.operatorIndex);
    case Column::Amount: {
        const auto n = number(v);
        return n && compared(*n, c.value.toDouble(), c.operatorIndex);
    }
    case Column::YesNo:
        return compared(isYes(v), c.value.toDouble() != 0, c.operatorIndex);
    case Column::Day: {
        const auto day = dayOf(v);
        return day && compared(*day, *dayOf(c.value), c.operatorIndex);
    }
    }
    return false;
}

QString shown(const QVariant& v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    return QString::fromLatin1(v.typeName()) + QLatin1Char(':') +
           (v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                : v.toString());
}

QString shown(const QVariantList& values)
{
    QStringList texts;
    for (const QVariant& v : values)
        texts << shown(v);
    return texts.join(QStringLiteral(", "));
}

// The same value of the same kind: a key 1 and a key "1" are different rows.
bool sameValues(const QVariantList& a, const QVariantList& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].isNull() != b[i].isNull() || a[i].typeId() != b[i].typeId() || a[i] != b[i])
            return false;
    }
    return true;
}

struct Table
{
    const Layout* layout = nullptr;
    QList<Row> rows;
};

// Writes the table as another tool does and reads its rows back; nothing when SQLite itself
// refuses the table.
std::optional<Table> writeTable(const QString& path, const QByteArray& input, QString* error)
{
    const auto byte = [&input](int i) { return i < input.size() ? quint8(input[i]) : quint8(0); };
    Table table;
    table.layout = &kLayouts[byte(0) % kLayouts.size()];
    const Layout& layout = *table.layout;
    const QString amountType = QString::fromLatin1(kAmountTypes[byte(1) % 4]);
    QString columns = QString::fromLatin1(kCommonColumns).arg(amountType);
    if (*layout.columns)
        columns += QStringLiteral(", ") + QString::fromLatin1(layout.columns);
    const bool hasCode = columns.contains(QLatin1String("Code"));
    const bool hasPart = columns.contains(QLatin1String("Part"));
    QStringList shadows;
    for (const char* name : {"rowid", "_rowid_", "oid"}) {
        if (QString::fromLatin1(layout.columns)
                .contains(QRegularExpression(
                    QStringLiteral("(^|, )%1\\b").arg(QRegularExpression::escape(QString::fromLatin1(name))),
                    QRegularExpression::CaseInsensitiveOption)))
            shadows << QString::fromLatin1(name);
    }

    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        ok = ok && q.exec(QStringLiteral("PRAGMA journal_mode=OFF"));
        ok = ok && q.exec(QStringLiteral("CREATE TABLE %1 (%2)%3")
                              .arg(kTable, columns, QString::fromLatin1(layout.tail)));
        QStringList names{QStringLiteral("Ident"),  QStringLiteral("Email"),     QStringLiteral("Name"),
                          QStringLiteral("Amount"), QStringLiteral("TavIsSent"), QStringLiteral("Day")};
        if (hasCode)
            names << QStringLiteral("Code");
        if (hasPart)
            names << QStringLiteral("Part");
        names << shadows;
        QStringList marks;
        for (qsizetype i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        ok = ok && db.transaction();
        ok = ok &&
             q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(kTable, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        const int rowCount = qMin(kMaxRows, int(qMax<qsizetype>(0, input.size() - kHeaderBytes) / kRowBytes));
        for (int r = 0; ok && r < rowCount; ++r) {
            const int at = kHeaderBytes + r * kRowBytes;
            QVariantList values{r,
                                emailValue(byte(at), r),
                                pick(namePool(), byte(at + 1)),
                                pick(amountPool(), byte(at + 2)),
                                pick(yesNoPool(), byte(at + 3)),
                                pick(dayPool(), byte(at + 4))};
            if (hasCode)
                values << pick(codePool(), byte(at + 5));
            if (hasPart)
                values << pick(shadowPool(), byte(at + 6));
            for (qsizetype s = 0; s < shadows.size(); ++s)
                values << pick(shadowPool(), quint8(byte(at + 6) + s * 3 + r));
            for (qsizetype i = 0; i < values.size(); ++i)
                q.bindValue(int(i), values[i]);
            // A key that is there already, or Null where the table takes none: the tool
            // refuses that row.
            q.exec();
        }
        ok = ok && db.commit();

        // The rows as SQLite keeps them, with their keys, named here from the layout.
        QStringList key =
            *layout.rowIdAlias ? QStringList{QString::fromLatin1(layout.rowIdAlias)} : layout.keyColumns;
        ok =
            ok &&
            q.exec(QStringLiteral("SELECT Ident, Email, Name, Amount, TavIsSent, Day%1 FROM %2")
                       .arg(key.isEmpty() ? QString() : QStringLiteral(", ") + key.join(QStringLiteral(", ")),
                            kTable));
        while (ok && q.next()) {
            Row row;
            row.ident = q.value(0).toInt();
            row.email = q.value(1);
            row.name = q.value(2);
            row.amount = q.value(3);
            row.yesNo = q.value(4);
            row.day = q.value(5);
            for (qsizetype i = 0; i < key.size(); ++i)
                row.key << q.value(int(6 + i));
            table.rows << row;
        }
        if (!ok)
            *error = q.lastError().text() + QLatin1Char('\n') + q.lastQuery() + QLatin1Char('\n') +
                     db.lastError().text();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(kConnection);
    if (!ok)
        return std::nullopt;
    return table;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const auto byte = [&input](int i) { return i < input.size() ? quint8(input[i]) : quint8(0); };
    const QString path = fuzz::scratchFile(QStringLiteral("recipients.sqlite"), QByteArray());
    QFile::remove(path);
    QString error;
    const auto table = writeTable(path, input, &error);
    fuzz::check(table.has_value(), "the table can be written as another tool writes it", error);

    // The condition: none, one comparison, or two joined by AND or OR.
    QList<Comparison> comparisons;
    const int count = byte(2) % 3;
    const bool orLink = byte(2) & 4;
    for (int i = 0; i < count; ++i)
        comparisons << comparison(byte(3 + 2 * i), byte(4 + 2 * i));
    QString stored;
    for (const Comparison& c : comparisons) {
        if (!stored.isEmpty())
            stored += QChar(0x00A3) + QLatin1String(orLink ? "1" : "0") + QChar(0x00A3);
        stored += storedForm(c);
    }
    const lw::SqlCondition condition = lw::condition::sqlFromStoredCondition(stored);
    fuzz::check(condition.canRun() && condition.isEmpty() == stored.isEmpty(), "the condition can run",
                stored);

    QList<const Row*> expected;
    QSet<int> wanted;
    int withAddress = 0;
    bool nullKey = false;
    for (const Row& row : table->rows) {
        bool selected = comparisons.isEmpty() || meets(row, comparisons.first());
        if (comparisons.size() == 2)
            selected =
                orLink ? (selected || meets(row, comparisons[1])) : (selected && meets(row, comparisons[1]));
        if (!selected)
            continue;
        expected << &row;
        wanted << row.ident;
        withAddress += row.email.isNull() ? 0 : 1;
        for (const QVariant& v : row.key)
            nullKey = nullKey || v.isNull();
    }
    const bool refused = table->layout->refused || nullKey;

    // The table's name as the document gives it, in any case.
    const QString name = byte(7) & 1 ? kTable.toLower() : kTable;
    lw::RecipientTable recipients(path, name, QStringLiteral("Email"), condition, condition.text);
    fuzz::check(recipients.open(false), "the table's file opens");
    const auto started = recipients.start(false, QDateTime(QDate(2024, 12, 14), QTime(9, 30)), &error);
    if (refused) {
        fuzz::check(started != lw::RecipientTable::Start::Ready && !error.isEmpty(),
                    "a table whose rows cannot be told apart is refused, with the reason", stored);
        return 0;
    }
    fuzz::check(started == lw::RecipientTable::Start::Ready, "the table's recipients are taken",
                stored + QLatin1Char('\n') + error);
    fuzz::check(recipients.isTable(), "a table is read by its keys");
    fuzz::check(
        recipients.count() == expected.size(), "every row that meets the condition comes, and no other",
        stored + QStringLiteral("\n%1 taken, %2 expected").arg(recipients.count()).arg(expected.size()));
    fuzz::check(recipients.total() == withAddress, "the addresses counted are those of the rows selected",
                stored +
                    QStringLiteral("\n%1 counted, %2 expected").arg(recipients.total()).arg(withAddress));

    QSet<int> seen;
    for (qsizetype i = 0; i < recipients.count(); ++i) {
        const QVariantList key = recipients.keyAt(i);
        const QSqlRecord* record = recipients.recordAt(i);
        fuzz::check(record != nullptr, "a row taken reads back by its key",
                    shown(key) + QLatin1Char('\n') + recipients.readError());
        const int ident = record->value(QStringLiteral("Ident")).toInt();
        fuzz::check(wanted.contains(ident), "the row read by a key is one that meets the condition",
                    stored + QStringLiteral("\nrow %1 by key ").arg(ident) + shown(key));
        fuzz::check(!seen.contains(ident), "each row comes once", QStringLiteral("row %1").arg(ident));
        seen << ident;
        const Row* row = nullptr;
        for (const Row* r : std::as_const(expected)) {
            if (r->ident == ident)
                row = r;
        }
        fuzz::check(sameValues(key, row->key), "the key taken is the row's own",
                    QStringLiteral("row %1: ").arg(ident) + shown(key) + QStringLiteral(" instead of ") +
                        shown(row->key));
        fuzz::check(
            sameValues({record->value(QStringLiteral("Email")), record->value(QStringLiteral("Name"))},
                       {row->email, row->name}),
            "the record read is the row's", shown(row->email) + QLatin1Char(' ') + shown(row->name));
        const auto ahead = recipients.readRecord(i);
        fuzz::check(ahead && ahead->value(QStringLiteral("Ident")).toInt() == ident,
                    "a row read in advance is the same row");
    }
    return 0;
}
