#pragma once

#include <QString>

namespace lw {

// Find and replace over a document's body: the search text and its replacement, the direction,
// the case option and the place where the next search starts. Positions are 0-based indexes
// into the body text; the body itself stays with the caller, which hands it in for each step.
class BodySearch
{
public:
    enum class Direction
    {
        Down, // from the top towards the end
        Up,   // from the end towards the top
    };

    // A part of the body; a miss has start -1.
    struct Range
    {
        qsizetype start = -1;
        qsizetype length = 0;

        bool isValid() const { return start >= 0; }
        friend bool operator==(const Range&, const Range&) = default;
    };

    // What a press of Replace did.
    struct ReplaceStep
    {
        enum class Kind
        {
            Nothing,  // no search text: nothing searched, nothing changed
            Found,    // the selection was no match: the next match was found instead
            NotFound, // the selection was no match, and no match is left
            Replaced, // the selection was a match: the caller replaces it by replacement()
        };
        Kind kind = Kind::Nothing;
        // Found: the match to select. Replaced: the inserted replacement, to be selected.
        Range selection;
    };

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text) { m_searchText = text; }
    QString replacement() const { return m_replacement; }
    void setReplacement(const QString& text) { m_replacement = text; }

    Direction direction() const { return m_direction; }
    bool isCaseSensitive() const { return m_caseSensitive; }
    // Where the next search starts (Down), or how many leading characters it looks in (Up).
    qsizetype position() const { return m_position; }

    // Starts the search afresh in this direction: from the top, or from the end of a body of
    // this length.
    void restart(Direction direction, qsizetype bodyLength);
    // Changing the case option also starts the search afresh in the current direction.
    void setCaseSensitive(bool caseSensitive, qsizetype bodyLength);

    // The next occurrence of the search text from the position on, in the direction; the
    // position moves past it. After a miss the search starts afresh, so the next call begins
    // again at the top (Down) or the end (Up). An empty search text finds nothing and changes
    // nothing.
    Range findNext(const QString& body);

    // Whether a selected text is the search text, under the case option.
    bool isMatch(const QString& text) const;

    // One press of Replace with the body's selection: a selection that is the search text is to
    // be replaced (the caller does it), and the search goes on behind the inserted text;
    // otherwise the next match is looked for.
    ReplaceStep replaceSelection(const QString& body, qsizetype selectionStart, qsizetype selectionLength);

    // The body with every occurrence replaced, from the top, under the case option and
    // whatever the direction and position. An empty search text leaves the body as it is.
    QString replaceAll(const QString& body) const;

private:
    Qt::CaseSensitivity caseSensitivity() const
    {
        return m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    }

    QString m_searchText;
    QString m_replacement;
    Direction m_direction = Direction::Down;
    bool m_caseSensitive = false;
    qsizetype m_position = 0;
};

} // namespace lw
