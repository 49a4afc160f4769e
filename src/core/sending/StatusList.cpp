/*
 * Keeps the status lines with their one colour and weight, and signals each accepted change so
 * that a view can redraw.
 */
#include "sending/StatusList.h"

namespace lw {

void StatusList::clear()
{
    m_lines.clear();
    emit changed();
}

void StatusList::addLine(const QString& line)
{
    m_lines.append(line);
    emit changed();
}

void StatusList::setLine(int index, const QString& line)
{
    // The count itself passes, as it appends; an index outside 0 to the count changes nothing and
    // raises no signal.
    if (index < 0 || index > m_lines.size())
        return;
    if (index == m_lines.size())
        m_lines.append(line);
    else
        m_lines[index] = line;
    emit changed();
}

void StatusList::setColour(qint32 colour)
{
    m_colour = colour;
    emit changed();
}

void StatusList::setBold(bool bold)
{
    m_bold = bold;
    emit changed();
}

void StatusList::showEnd()
{
    emit endShown();
}

} // namespace lw
