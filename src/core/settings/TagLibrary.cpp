/*
 * Keeps a numbered list of HTML snippets in a database table and strips HTML tags from text. Each
 * operation on the table opens its own connection through openLibrary, so no tags are cached
 * between calls. Changes that touch several rows run inside inOneChange, while a single update or
 * insert is executed directly. Loading an empty table fills it with the defaults and reads it
 * again. The stripping itself works on plain strings, with the table's tags passed in by
 * deleteAllTags.
 */
#include "settings/TagLibrary.h"

#include "database/JetConnection.h"
#include "settings/ConfigDatabase.h"
#include "text/TextTable.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QVariant>
#include <memory>

namespace lw::taglib {
namespace {

std::unique_ptr<JetConnection> openLibrary(QString* error)
{
    return JetConnection::open(configdb::path(), error);
}

// Returns false in every case, so that a caller can report and give up in one statement. Call it
// before another statement on the connection can replace the last error.
bool fail(JetConnection& db, QString* error)
{
    if (error)
        *error = QStringLiteral("Config.zk: %1").arg(db.lastError());
    return false;
}

// An empty list means that the table has no rows, nullopt that the query failed; loadTagLibrary
// relies on the difference.
std::optional<QList<Tag>> readTags(JetConnection& db, QString* error)
{
    auto rows = db.select(QStringLiteral("SELECT Tag, Description FROM LibTag ORDER BY NumTag"));
    if (!rows) {
        fail(db, error);
        return std::nullopt;
    }
    QList<Tag> tags;
    while (rows->next())
        tags.append({rows->value(0).toString(), rows->value(1).toString()});
    return tags;
}

bool insertTag(JetConnection& db, int numTag, const Tag& tag)
{
    return db.exec(QStringLiteral("INSERT INTO LibTag (NumTag,Tag,Description) VALUES (?,?,?)"),
                   {numTag, tag.tag, tag.description});
}

// Runs the steps as one change: either all of them stay or none does.
template <typename Steps>
bool inOneChange(JetConnection& db, QString* error, Steps steps)
{
    QSqlDatabase raw = db.database();
    raw.transaction();
    if (!steps()) {
        // The error is taken before the rollback, which is itself a database operation and could
        // replace it.
        fail(db, error);
        raw.rollback();
        return false;
    }
    if (!raw.commit()) {
        if (error)
            *error = QStringLiteral("Config.zk: %1").arg(raw.lastError().text());
        raw.rollback();
        return false;
    }
    return true;
}

// Removes every occurrence of a piece, ignoring case.
void removeAll(QString& text, const QString& piece)
{
    if (!piece.isEmpty())
        text.remove(piece, Qt::CaseInsensitive);
}

} // namespace

QList<Tag> defaultTags()
{
    using text::loadText;
    return {
        {QStringLiteral("&nbsp;"), loadText(306)},
        {QStringLiteral("<p>"), loadText(307)},
        {QStringLiteral("</p>"), loadText(308)},
        {QStringLiteral("<hr>"), loadText(309)},
    };
}

std::optional<QList<Tag>> loadTagLibrary(QString* error)
{
    {
        // This block ends the first connection before setDefaultTagLibrary opens its own. Only a
        // table that was read and found empty gets past it; a failed read returns here and never
        // leads to a reset.
        auto db = openLibrary(error);
        if (!db)
            return std::nullopt;
        auto tags = readTags(*db, error);
        if (!tags || !tags->isEmpty())
            return tags;
    }
    if (!setDefaultTagLibrary(error))
        return std::nullopt;
    auto db = openLibrary(error);
    if (!db)
        return std::nullopt;
    return readTags(*db, error);
}

bool setDefaultTagLibrary(QString* error)
{
    auto db = openLibrary(error);
    if (!db)
        return false;
    return inOneChange(*db, error, [&] {
        if (!db->exec(QStringLiteral("DELETE * FROM LibTag")))
            return false;
        const QList<Tag> tags = defaultTags();
        for (int i = 0; i < tags.size(); ++i) {
            // i counts from 0 and NumTag from 1, so the four defaults get the numbers 1 to 4 in
            // list order.
            if (!insertTag(*db, i + 1, tags[i]))
                return false;
        }
        return true;
    });
}

bool updateTag(int numTag, const Tag& tag, QString* error)
{
    auto db = openLibrary(error);
    if (!db)
        return false;
    if (!db->exec(QStringLiteral("UPDATE LibTag SET Tag=?, Description=? WHERE NumTag=?"),
                  {tag.tag, tag.description, numTag}))
        return fail(*db, error);
    return true;
}

// The number is stored as given: the caller must pass the current count plus one to keep the
// numbering free of gaps.
bool appendTag(int numTag, const Tag& tag, QString* error)
{
    auto db = openLibrary(error);
    if (!db)
        return false;
    if (!insertTag(*db, numTag, tag))
        return fail(*db, error);
    return true;
}

bool deleteTag(int numTag, QString* error)
{
    auto db = openLibrary(error);
    if (!db)
        return false;
    return inOneChange(*db, error, [&] {
        if (!db->exec(QStringLiteral("DELETE * FROM LibTag WHERE NumTag=?"), {numTag}))
            return false;
        QList<qint64> order;
        {
            // Deleting 2 from rows numbered 1, 2, 3, 4 leaves 1, 3, 4, which the loop below turns
            // into 1, 2, 3. The row ids are collected first, and the result set ends with this
            // block, before the updates begin.
            auto rows = db->select(QStringLiteral("SELECT rowid FROM LibTag ORDER BY NumTag"));
            if (!rows)
                return false;
            while (rows->next())
                order.append(rows->value(0).toLongLong());
        }
        // By row, not by number: two rows that share a number still end up apart.
        for (int n = 0; n < order.size(); ++n) {
            if (!db->updateField(QStringLiteral("LibTag"), order[n], QStringLiteral("NumTag"), n + 1))
                return false;
        }
        return true;
    });
}

QString removeTags(const QString& text, const QStringList& libraryTags)
{
    static const QStringList fixedTags = {
        "<br>", "<html>", "</html>", "<head>", "</head>", "<style>", "</style>", "<b>", "</b>", "<u>",
        "</u>", "<i>",    "</i>",    "<ul>",   "</ul>",   "</div>",  "</li>",    "</font>", "</a>", "</body>",
    };
    // An element is removed by the name it starts with; the empty name takes whatever remains.
    static const QStringList elementNames = {
        "font", "body", "a",    "img", "div",   "li", "h",  "/h", "p",  "meta", "!--",
        "span", "/span", "table", "tr", "td", "/td", "",   "/tr", "/table", "",
    };

    QString result = text;
    // Library tags go first because they are matched whole: a snippet such as "<b>Note</b>" would
    // no longer be found once its "<b>" was gone.
    for (const QString& tag : libraryTags)
        removeAll(result, tag);
    for (const QString& tag : fixedTags)
        removeAll(result, tag);
    for (const QString& name : elementNames) {
        const QString start = QLatin1Char('<') + name;
        for (;;) {
            const qsizetype open = result.indexOf(start, 0, Qt::CaseInsensitive);
            if (open < 0)
                break;
            const qsizetype close = result.indexOf(QLatin1Char('>'), open);
            if (close < 0)
                break;
            // Each pass removes at least the element just found, so the loop ends. In "<p
            // class=x>Hi</p>" the name "p" cuts positions 0 to 10, leaving "Hi</p>", and the empty
            // name then takes "</p>".
            removeAll(result, result.mid(open, close - open + 1));
        }
    }
    return result;
}

QString deleteAllTags(const QString& text)
{
    QStringList libraryTags;
    // Errors are dropped here: without library tags, removeTags still applies its fixed lists.
    if (auto db = openLibrary(nullptr)) {
        if (auto rows = db->select(QStringLiteral("SELECT Tag FROM LibTag"))) {
            while (rows->next())
                libraryTags.append(rows->value(0).toString());
        }
    }
    return removeTags(text, libraryTags);
}

} // namespace lw::taglib
