#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The user's library of ready-made HTML snippets, the table LibTag of Config.zk. A tag's
// NumTag is its 1-based position in the list; the rows stay numbered 1..n without gaps.
// Every operation opens Config.zk for itself, so each reader sees the table as it is now.
namespace lw::taglib {

struct Tag
{
    QString tag;
    QString description;
};

// The longest tag the table's column holds.
constexpr int kMaxTagLength = 50;

// "&nbsp;", "<p>", "</p>" and "<hr>", described in the language of the interface texts.
QList<Tag> defaultTags();

// The tags in NumTag order. An empty table is first reset to the default tags. Nothing (with
// the error) when Config.zk or the table cannot be read.
std::optional<QList<Tag>> loadTagLibrary(QString* error = nullptr);

// Replaces every row by the default tags.
bool setDefaultTagLibrary(QString* error = nullptr);

// Changes the tag at a position, or appends one as position n + 1.
bool updateTag(int numTag, const Tag& tag, QString* error = nullptr);
bool appendTag(int numTag, const Tag& tag, QString* error = nullptr);

// Removes the tag at a position and numbers the others 1..n again, in their previous order.
bool deleteTag(int numTag, QString* error = nullptr);

// The text without the given library tags, a fixed list of common tags and every HTML
// element; matching ignores letter case.
QString removeTags(const QString& text, const QStringList& libraryTags);

// removeTags with the library's own tags (none when the library cannot be read).
QString deleteAllTags(const QString& text);

} // namespace lw::taglib
