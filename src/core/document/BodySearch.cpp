#include "document/BodySearch.h"

namespace lw {

void BodySearch::restart(Direction direction, qsizetype bodyLength)
{
    m_direction = direction;
    m_position = direction == Direction::Down ? 0 : qMax<qsizetype>(0, bodyLength);
}

void BodySearch::setCaseSensitive(bool caseSensitive, qsizetype bodyLength)
{
    m_caseSensitive = caseSensitive;
    restart(m_direction, bodyLength);
}

BodySearch::Range BodySearch::findNext(const QString& body)
{
    const qsizetype length = m_searchText.size();
    if (length == 0)
        return {};
    qsizetype found = -1;
    if (m_direction == Direction::Down) {
        if (m_position <= body.size())
            found = body.indexOf(m_searchText, m_position, caseSensitivity());
    } else {
        // The user may have shortened the body since; only what is left can be searched.
        const qsizetype last = qMin(m_position, body.size()) - length;
        if (last >= 0)
            found = body.lastIndexOf(m_searchText, last, caseSensitivity());
    }
    if (found < 0) {
        restart(m_direction, body.size());
        return {};
    }
    // Down goes on behind the match; Up looks next in the text before it, so successive
    // matches never overlap.
    m_position = m_direction == Direction::Down ? found + length : found;
    return {found, length};
}

bool BodySearch::isMatch(const QString& text) const
{
    return !m_searchText.isEmpty() && text.compare(m_searchText, caseSensitivity()) == 0;
}

BodySearch::ReplaceStep BodySearch::replaceSelection(const QString& body, qsizetype selectionStart,
                                                     qsizetype selectionLength)
{
    using Kind = ReplaceStep::Kind;
    if (m_searchText.isEmpty())
        return {};
    const bool inBody =
        selectionStart >= 0 && selectionLength >= 0 && selectionStart + selectionLength <= body.size();
    if (!inBody || !isMatch(body.mid(selectionStart, selectionLength))) {
        const Range match = findNext(body);
        return {match.isValid() ? Kind::Found : Kind::NotFound, match};
    }
    // The next search starts behind the inserted text, never inside it: a replacement that
    // holds the search text is not found again, and a shorter one skips nothing.
    m_position = m_direction == Direction::Down ? selectionStart + m_replacement.size() : selectionStart;
    return {Kind::Replaced, {selectionStart, m_replacement.size()}};
}

QString BodySearch::replaceAll(const QString& body) const
{
    if (m_searchText.isEmpty())
        return body;
    return QString(body).replace(m_searchText, m_replacement, caseSensitivity());
}

} // namespace lw
