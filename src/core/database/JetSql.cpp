/*
 * Turns statements of the desktop-database dialect into SQLite's, and converts the type names,
 * bracketed names, dates and yes/no values that go with them. The translation works on one token
 * list: the text is split, a star after DELETE is dropped, column types are rewritten in CREATE
 * TABLE and ALTER TABLE, and the literals are converted while the tokens are joined again. A token
 * holds its source text with the delimiters, so what no step touches comes out as written. There
 * is no grammar check; only an unterminated literal or name and an unreadable date give an error,
 * with empty SQL. Nothing is kept between calls but constant tables.
 */
#include "database/JetSql.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

namespace lw::jet {
namespace {

enum class Kind
{
    Space,
    // Keywords and bare names alike; which one it is depends on the place, which the translating
    // functions work out.
    Word,
    Number,
    Bracketed,
    SingleQuoted,
    DoubleQuoted,
    Date,
    Parameter,
    // Comparisons only. Arithmetic signs are Punct, so a literal after one of them gets no
    // collation in translate().
    Operator,
    Punct,
};

struct Token
{
    Kind kind;
    QString text;
};

// Digits count too, so tokenize() has to test for a number before it tests for a word. A point
// does not count: T.Name gives Word, Punct, Word.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == '_' || c == '$';
}

// Splits a statement into tokens; false (with an error) on an unterminated literal or name.
bool tokenize(const QString& sql, QList<Token>& out, QString& error)
{
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // Expects i on the opening delimiter and leaves it just behind the closing one. With
    // doubledEscapes a doubled delimiter belongs to the content, so 'it''s' is one token; brackets
    // and # have no such escape and end at the first closing character.
    auto closing = [&](QChar close, Kind kind, bool doubledEscapes) {
        const qsizetype start = i;
        ++i;
        while (i < n) {
            if (sql[i] == close) {
                if (doubledEscapes && i + 1 < n && sql[i + 1] == close) {
                    i += 2;
                    continue;
                }
                ++i;
                out.append({kind, sql.mid(start, i - start)});
                return true;
            }
            ++i;
        }
        error = QStringLiteral("unterminated %1 in statement").arg(close);
        return false;
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            const qsizetype start = i;
            while (i < n && sql[i].isSpace())
                ++i;
            out.append({Kind::Space, sql.mid(start, i - start)});
        } else if (c == '\'') {
            if (!closing('\'', Kind::SingleQuoted, true))
                return false;
        } else if (c == '"') {
            if (!closing('"', Kind::DoubleQuoted, true))
                return false;
        } else if (c == '[') {
            if (!closing(']', Kind::Bracketed, false))
                return false;
        } else if (c == '#') {
            if (!closing('#', Kind::Date, false))
                return false;
        } else if (c.isDigit() || (c == '.' && i + 1 < n && sql[i + 1].isDigit())) {
            const qsizetype start = i;
            while (i < n && (sql[i].isDigit() || sql[i] == '.'))
                ++i;
            // The exponent is taken only when a digit follows, with or without a sign: 2E5 is one
            // number, while 2E gives the number 2 and the word E.
            if (i < n && (sql[i] == 'e' || sql[i] == 'E')) {
                qsizetype j = i + 1;
                if (j < n && (sql[j] == '+' || sql[j] == '-'))
                    ++j;
                if (j < n && sql[j].isDigit()) {
                    i = j;
                    while (i < n && sql[i].isDigit())
                        ++i;
                }
            }
            out.append({Kind::Number, sql.mid(start, i - start)});
        } else if (isWordChar(c)) {
            const qsizetype start = i;
            while (i < n && isWordChar(sql[i]))
                ++i;
            out.append({Kind::Word, sql.mid(start, i - start)});
        } else if (c == '?') {
            out.append({Kind::Parameter, QStringLiteral("?")});
            ++i;
        } else if (c == '<' || c == '>' || c == '=' || c == '!') {
            const qsizetype start = i;
            ++i;
            // Takes the second character of <=, >=, ==, != and <>, so that translate() sees one
            // operator in front of the operand.
            if (i < n && (sql[i] == '=' || (c == '<' && sql[i] == '>')))
                ++i;
            out.append({Kind::Operator, sql.mid(start, i - start)});
        } else {
            out.append({Kind::Punct, QString(c)});
            ++i;
        }
    }
    return true;
}

QString singleQuoted(const QString& content)
{
    QString s = content;
    s.replace('\'', QStringLiteral("''"));
    return '\'' + s + '\'';
}

// Years of one or two digits fall between 1930 and 2029: 29 gives 2029, 30 gives 1930. The count
// of digits decides, not the value, so 0029 stays the year 29.
int expandYear(int year, int digits)
{
    if (digits > 2)
        return year;
    return year < 30 ? 2000 + year : 1900 + year;
}

} // namespace

// Reads a date literal's content the way the desktop engine does: month/day/year first, and
// day/month/year only when that is the one reading that makes a date; or year-month-day.
std::optional<QDateTime> parseDateLiteral(const QString& content)
{
    // The \2 asks for the same separator twice, so 3/4-2024 is refused. Date and time are each
    // optional, which lets a blank text match; the check after the match turns that away.
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(?:(\d{1,4})([/.\-])(\d{1,2})\2(\d{1,4}))?\s*)"
                       R"((?:(\d{1,2}):(\d{2})(?::(\d{2}))?\s*([AaPp][Mm])?)?\s*$)"));
    const auto m = re.match(content);
    if (!m.hasMatch() || content.trimmed().isEmpty())
        return std::nullopt;
    // A literal with only a time gets this day, the engine's day zero: #14:30# is 1899-12-30
    // 14:30.
    QDate day(1899, 12, 30);
    if (!m.captured(1).isEmpty()) {
        const QString a = m.captured(1), b = m.captured(3), c = m.captured(4);
        int year, month, dom;
        // Three or more digits in front mean the year comes first, and then no other order is
        // tried.
        if (a.size() > 2) {
            year = a.toInt();
            month = b.toInt();
            dom = c.toInt();
        } else {
            month = a.toInt();
            dom = b.toInt();
            year = expandYear(c.toInt(), int(c.size()));
            // Swaps only when the first reading is no date: 13/02/2024 becomes 13 February, while
            // 02/03/2024 stays 3 February. When neither order works, the validity check below
            // refuses the literal.
            if (!QDate::isValid(year, month, dom) && QDate::isValid(year, dom, month))
                std::swap(month, dom);
        }
        day = QDate(year, month, dom);
        if (!day.isValid())
            return std::nullopt;
    }
    QTime time(0, 0, 0);
    if (!m.captured(5).isEmpty()) {
        int hour = m.captured(5).toInt();
        const QString half = m.captured(8).toUpper();
        // 12 is the special hour: 12:30 AM is 00:30 and 12:30 PM stays 12:30. An hour already
        // above 12 is left alone.
        if (half == "PM" && hour < 12)
            hour += 12;
        else if (half == "AM" && hour == 12)
            hour = 0;
        time = QTime(hour, m.captured(6).toInt(), m.captured(7).toInt());
        if (!time.isValid())
            return std::nullopt;
    }
    return QDateTime(day, time);
}

namespace {

// May return an index at or past the end, so callers compare it with the size before they use it.
qsizetype nextSignificant(const QList<Token>& t, qsizetype from)
{
    while (from < t.size() && t[from].kind == Kind::Space)
        ++from;
    return from;
}

// Returns -1 when only spaces, or nothing, come before.
qsizetype previousSignificant(const QList<Token>& t, qsizetype from)
{
    while (from >= 0 && t[from].kind == Kind::Space)
        --from;
    return from;
}

bool isWord(const Token& t, const char* word)
{
    return t.kind == Kind::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Rewrites the type of the column definition that starts at token index i (its name).
void translateColumnType(QList<Token>& t, qsizetype nameIndex)
{
    // Only the one word after the name is replaced. A length stays in its own tokens, so
    // VARCHAR(50) becomes TEXT(50). In a column without a type the word may be NOT or PRIMARY,
    // which sqliteType() hands back unchanged.
    const qsizetype typeIndex = nextSignificant(t, nameIndex + 1);
    if (typeIndex >= t.size() || t[typeIndex].kind != Kind::Word)
        return;
    t[typeIndex].text = sqliteType(t[typeIndex].text);
}

// A column name is expected after the outermost opening parenthesis and after each comma at depth
// 1. Deeper commas do not count: in Price DECIMAL(10,2), Qty LONG the comma between 10 and 2 is at
// depth 2, so the next name found is Qty.
void translateCreateTable(QList<Token>& t)
{
    int depth = 0;
    bool expectColumn = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const Token& tok = t[i];
        if (tok.kind == Kind::Punct && tok.text == "(") {
            ++depth;
            expectColumn = depth == 1;
            continue;
        }
        if (tok.kind == Kind::Punct && tok.text == ")") {
            --depth;
            continue;
        }
        if (depth == 1 && tok.kind == Kind::Punct && tok.text == ",") {
            expectColumn = true;
            continue;
        }
        if (!expectColumn || tok.kind == Kind::Space)
            continue;
        expectColumn = false;
        // A table constraint has no type to rewrite. Without this test, CONSTRAINT Note UNIQUE (a)
        // would have its name Note turned into LONGTEXT.
        if (isWord(tok, "CONSTRAINT") || isWord(tok, "PRIMARY") || isWord(tok, "UNIQUE") ||
            isWord(tok, "FOREIGN") || isWord(tok, "CHECK"))
            continue;
        if (tok.kind == Kind::Word || tok.kind == Kind::Bracketed)
            translateColumnType(t, i);
    }
}

// The word COLUMN is optional: ADD Done YESNO and ADD COLUMN Done YESNO both end in Done BOOLEAN.
void translateAddColumn(QList<Token>& t)
{
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (!isWord(t[i], "ADD"))
            continue;
        qsizetype name = nextSignificant(t, i + 1);
        if (name < t.size() && isWord(t[name], "COLUMN"))
            name = nextSignificant(t, name + 1);
        if (name < t.size() && (t[name].kind == Kind::Word || t[name].kind == Kind::Bracketed))
            translateColumnType(t, name);
    }
}

} // namespace

// Case does not matter for the lookup, and an unknown type comes back as it was written.
// typeCode() must know the names given here, or reach the right code by its fallback as TEXT does,
// so that a created column reads back as the same kind. LONG and COUNTER have to become exactly
// INTEGER, since SQLite makes only an INTEGER PRIMARY KEY the row id itself.
QString sqliteType(const QString& jetType)
{
    const QString up = jetType.toUpper();
    static const QList<QPair<QStringList, QString>> map = {
        {{"YESNO", "BIT", "LOGICAL", "LOGICAL1", "BOOLEAN"}, "BOOLEAN"},
        {{"BYTE", "INTEGER1", "TINYINT"}, "TINYINT"},
        {{"SHORT", "SMALLINT", "INTEGER2"}, "SMALLINT"},
        {{"INTEGER", "LONG", "INT", "INTEGER4"}, "INTEGER"},
        {{"COUNTER", "AUTOINCREMENT", "IDENTITY"}, "INTEGER"},
        {{"CURRENCY", "MONEY"}, "CURRENCY"},
        {{"SINGLE", "REAL", "FLOAT4", "IEEESINGLE"}, "FLOAT4"},
        {{"DOUBLE", "FLOAT", "FLOAT8", "IEEEDOUBLE", "NUMBER"}, "DOUBLE"},
        {{"DATE", "DATETIME", "TIME", "TIMESTAMP"}, "DATETIME"},
        {{"TEXT", "VARCHAR", "CHAR", "CHARACTER", "STRING", "ALPHANUMERIC", "NVARCHAR", "NCHAR"}, "TEXT"},
        {{"MEMO", "LONGTEXT", "LONGCHAR", "NOTE", "NTEXT"}, "LONGTEXT"},
        {{"DECIMAL", "NUMERIC", "DEC"}, "DECIMAL"},
    };
    for (const auto& [names, type] : map) {
        if (names.contains(up))
            return type;
    }
    return jetType;
}

// Reads a type as a file declares it, where the length is part of the text: DECIMAL(10,2) is
// looked up as DECIMAL. A column without a type counts as text.
int typeCode(const QString& declaredType)
{
    QString up = declaredType.toUpper().trimmed();
    const qsizetype paren = up.indexOf('(');
    if (paren >= 0)
        up = up.left(paren).trimmed();
    if (up.isEmpty())
        return kText;
    // Looked up before the fallback, which would make kLong of TINYINT and INT2 because they
    // contain INT. REAL is a double here though sqliteType() makes FLOAT4 of it: in an SQLite file
    // REAL has eight bytes.
    static const QList<QPair<QStringList, int>> exact = {
        {{"BOOLEAN", "BOOL", "YESNO", "BIT", "LOGICAL"}, kBoolean},
        {{"TINYINT", "BYTE", "INT1", "UNSIGNED TINYINT"}, kByte},
        {{"SMALLINT", "SHORT", "INT2"}, kInteger},
        {{"INTEGER", "INT", "LONG", "BIGINT", "INT4", "INT8", "MEDIUMINT", "COUNTER", "AUTOINCREMENT"}, kLong},
        {{"CURRENCY", "MONEY"}, kCurrency},
        {{"FLOAT4", "SINGLE"}, kSingle},
        {{"REAL", "DOUBLE", "DOUBLE PRECISION", "FLOAT", "FLOAT8"}, kDouble},
        {{"DATE", "DATETIME", "TIME", "TIMESTAMP"}, kDate},
        {{"LONGTEXT", "MEMO", "CLOB", "NOTE", "MEDIUMTEXT", "NTEXT"}, kMemo},
        {{"DECIMAL", "NUMERIC", "DEC"}, kDecimal},
    };
    for (const auto& [names, code] : exact) {
        if (names.contains(up))
            return code;
    }
    // Anything else follows SQLite's own affinity rules.
    if (up.contains("INT"))
        return kLong;
    // Tested after INT, the order SQLite uses: FLOATING POINT gives kLong, because POINT contains
    // INT.
    if (up.contains("REAL") || up.contains("FLOA") || up.contains("DOUB"))
        return kDouble;
    return kText;
}

Translation translate(const QString& jetSql)
{
    QList<Token> t;
    QString error;
    if (!tokenize(jetSql, t, error))
        return {{}, error};

    // For an empty statement both indexes lie past the end, hence the size checks before each use.
    const qsizetype first = nextSignificant(t, 0);
    const qsizetype second = nextSignificant(t, first + 1);
    const bool isCreateTable = first < t.size() && second < t.size() && isWord(t[first], "CREATE") &&
                               isWord(t[second], "TABLE");
    const bool isAlterTable = first < t.size() && second < t.size() && isWord(t[first], "ALTER") &&
                              isWord(t[second], "TABLE");
    if (first < t.size() && isWord(t[first], "DELETE")) {
        const qsizetype star = nextSignificant(t, first + 1);
        if (star < t.size() && t[star].kind == Kind::Punct && t[star].text == "*") {
            // Removes what follows DELETE up to and including the star and keeps the space behind
            // it. In DELETE * FROM T the star is token 2, so tokens 1 and 2 go and DELETE FROM T
            // is left.
            t.remove(first + 1, star - first);
        }
    }
    if (isCreateTable)
        translateCreateTable(t);
    if (isAlterTable)
        translateAddColumn(t);
    const bool isSchema = first < t.size() && (isWord(t[first], "CREATE") || isWord(t[first], "ALTER"));
    // What CREATE or ALTER leaves in the file, such as a view's condition, must work on every
    // connection that opens it, so it names NOCASE, which SQLite has built in.
    const QString collate = QStringLiteral(" COLLATE ") +
                            (isSchema ? QStringLiteral("NOCASE") : QLatin1String(kNoCaseCollation));

    QString out;
    for (qsizetype i = 0; i < t.size(); ++i) {
        // A reference, because the collation test after the switch must see the new kind: a
        // double-quoted text or a date is SingleQuoted by then.
        Token& tok = t[i];
        switch (tok.kind) {
        // Double quotes hold text in this dialect but names in SQLite. The doubled quotes are
        // undone before the single ones are doubled: "it's" becomes 'it''s'.
        case Kind::DoubleQuoted: {
            QString content = tok.text.mid(1, tok.text.size() - 2);
            content.replace(QStringLiteral("\"\""), QStringLiteral("\""));
            tok = {Kind::SingleQuoted, singleQuoted(content)};
            break;
        }
        case Kind::Date: {
            const auto when = parseDateLiteral(tok.text.mid(1, tok.text.size() - 2));
            if (!when)
                return {{}, QStringLiteral("not a date: %1").arg(tok.text)};
            // Becomes the text form that dateText() gives: #3/4/2024# turns into '2024-03-04
            // 00:00:00'.
            tok = {Kind::SingleQuoted, singleQuoted(dateText(*when))};
            break;
        }
        case Kind::Word:
            // Only bare words are replaced; a column written as [True] is a Bracketed token and
            // keeps its name.
            if (isWord(tok, "TRUE"))
                tok.text = QStringLiteral("-1");
            else if (isWord(tok, "FALSE"))
                tok.text = QStringLiteral("0");
            break;
        default:
            break;
        }
        out += tok.text;
        // Gives Name = ? the form Name = ? COLLATE and the collation's name, so the comparison
        // follows that collation whatever the column declares. The = of an assignment in SET
        // matches as well, which does no harm, since COLLATE leaves the value itself unchanged.
        if (tok.kind == Kind::SingleQuoted || tok.kind == Kind::Parameter) {
            const qsizetype before = previousSignificant(t, i - 1);
            if (before >= 0 && t[before].kind == Kind::Operator)
                out += collate;
        }
    }
    return {out, {}};
}

// Names cannot be bound as parameters, so they go into the statement text in this form. A
// bracketed name ends at the first closing bracket, with no escape for it, so a name that contains
// one is refused rather than changed.
std::optional<QString> bracket(const QString& name)
{
    if (name.isEmpty() || name.size() > 128 || name.contains('[') || name.contains(']'))
        return std::nullopt;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    }
    return '[' + name + ']';
}

namespace {

// Whether the text is a decimal number (a sign, digits with at most one point, an exponent)
// other than 0. Decided on its digits, not on a double: "1e999" is too large for one and still
// no 0, and "inf" or "nan", which a double reader takes, are no numbers of a table.
bool isNonZeroDecimal(QStringView text)
{
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    bool digits = false;
    bool nonZero = false;
    bool point = false;
    for (; i < n; ++i) {
        if (isDigit(text[i])) {
            digits = true;
            // Only digits before the exponent count, so 0e5 is still 0 and 0.01 is not.
            nonZero = nonZero || text[i] != u'0';
        } else if (text[i] == u'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digits)
        return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        const qsizetype exponent = i;
        while (i < n && isDigit(text[i]))
            ++i;
        // An exponent sign without digits, as in 1e or 1e+, makes the whole text no number.
        if (i == exponent)
            return false;
    }
    // Text left over after the number, as in 12abc, refuses it.
    return i == n && nonZero;
}

} // namespace

// Any number but 0 is yes, so both -1 and 1 are. Null and binary values are no.
bool isYes(const QVariant& value)
{
    if (value.isNull())
        return false;
    switch (value.metaType().id()) {
    case QMetaType::QString: {
        // Trimmed first, because isNonZeroDecimal() accepts no spaces around the number.
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        return isNonZeroDecimal(text);
    }
    case QMetaType::QByteArray:
        return false;
    default:
        return value.toDouble() != 0;
    }
}

// The layout has a fixed width from the year down to the second, so for four-digit years comparing
// the texts compares the times. Fractions of a second are dropped, and an invalid date gives an
// empty string.
QString dateText(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Midnight is written out, so a day equals a date literal without a time once translate() has
// converted it.
QString dateText(const QDate& day)
{
    return dateText(QDateTime(day, QTime(0, 0)));
}

// Tries the layout of dateText() first, then ISO forms such as 2024-03-05 or one with a T before
// the time. Other text gives an invalid QDateTime, which the caller has to check for.
QDateTime parseDateText(const QString& text)
{
    QDateTime d = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!d.isValid())
        d = QDateTime::fromString(text, Qt::ISODate);
    return d;
}

} // namespace lw::jet
