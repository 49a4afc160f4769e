#pragma once

#include <QObject>
#include <QStringList>

namespace lw {

// The sending window's status list: the lines of the current message, the pause lines and at
// the end the report. The whole list has one text colour and one weight; a red line is the
// list turned red and then a line added.
class StatusList : public QObject
{
    Q_OBJECT

public:
    // Windows colour values: blue, green and red bytes, highest first.
    enum Colour : qint32
    {
        Black = 0,
        Red = 255,
        Green = 65280,
        Blue = 16711680,
    };

    using QObject::QObject;

    const QStringList& lines() const { return m_lines; }
    qint32 colour() const { return m_colour; }
    bool isBold() const { return m_bold; }

    void clear();
    void addLine(const QString& line);
    // Replaces line index, or adds a line when index is the count.
    void setLine(int index, const QString& line);
    void setColour(qint32 colour);
    void setBold(bool bold);
    // Brings the last line into view (the list selects it and then nothing).
    void showEnd();

signals:
    void changed();
    void endShown();

private:
    QStringList m_lines;
    qint32 m_colour = Black;
    bool m_bold = false;
};

} // namespace lw
