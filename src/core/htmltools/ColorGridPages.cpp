/*
 * Generates HTML pages with a grid of numbered colour cells and interprets the status texts those
 * cells produce. A cell reports its colour by setting window.status, and readColorGridStatus turns
 * that text back into a hover or a pick with the colour's number. Numbering starts at 1 and runs
 * on from the first page to the second.
 */
#include "htmltools/ColorGridPages.h"

#include "common/Numbers.h"
#include "common/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace lw {

namespace {

constexpr char kCrLf[] = "\r\n";

struct PageShape
{
    int first;
    int last;
    int cellsPerRow;
};

// Both ends of a range are included, so page 1 has 140 cells in 7 rows of 20. Page 2 must start
// right behind page 1, or colours would be missing or appear twice.
std::optional<PageShape> pageShape(int page)
{
    switch (page) {
    case 1:
        return PageShape{1, 140, 20};
    case 2:
        return PageShape{141, kNamedColorCount, 32};
    default:
        return std::nullopt;
    }
}

void appendLine(QByteArray& out, const QByteArray& line)
{
    out += line;
    out += kCrLf;
}

// Hovering over cell 17 sets the status to "17", clicking it sets "Choose=17". readColorGridStatus
// depends on exactly these two forms.
QByteArray cellLine(int number, const NamedColor& color)
{
    const QByteArray n = QByteArray::number(number);
    return "<td style=\"cursor:hand\" onmouseover=\"window.status='" + n +
           "';return true;\" onclick=\"window.status='Choose=" + n + "';return true;\" bgcolor=" +
           color.code.toLatin1() + " width=\"10%\" height=\"5%\">&nbsp;&nbsp;&nbsp;&nbsp;</td>";
}

} // namespace

QString colorGridPageFileName(int page)
{
    return QStringLiteral("ColorCode%1.htm").arg(page);
}

QByteArray colorGridPageBytes(int page)
{
    const auto shape = pageShape(page);
    if (!shape)
        return {};

    QByteArray out;
    appendLine(out, "<html><header>");
    appendLine(out, "");
    appendLine(out, "<script language=\"JavaScript\">");
    appendLine(out, "<!--");
    appendLine(out, "function BlockRightClick()");
    appendLine(out, "{");
    appendLine(out, "return false;");
    appendLine(out, "}");
    appendLine(out, "// -->");
    appendLine(out, "</script></header>");
    appendLine(out, "<body oncontextmenu=\"return BlockRightClick();\" topmargin=\"0\"  bottommargin=\"0\" "
                    "leftmargin=\"0\" rightmargin=\"0\">");
    appendLine(out, "");
    appendLine(out, "<table border=\"1\" width=\"10\" height=\"20\" cellspacing=\"0\" cellpadding=\"0\"><tr>");
    appendLine(out, "");
    for (int number = shape->first; number <= shape->last; ++number) {
        const int cell = number - shape->first;
        // The table line has already opened the first row, so cell 0 must not open another. On
        // page 1, number 21 is cell 20 and starts the second row.
        if (cell > 0 && cell % shape->cellsPerRow == 0) {
            appendLine(out, "</tr><tr>");
            appendLine(out, "");
        }
        // The result of namedColor is dereferenced unchecked, so the ranges in pageShape must hold
        // only numbers that have a colour.
        appendLine(out, cellLine(number, *namedColor(number)));
        appendLine(out, "");
    }
    appendLine(out, "</tr></table>");
    appendLine(out, "");
    appendLine(out, "</body></html>");
    return out;
}

bool writeColorGridPages(const QString& folder, QString* error)
{
    for (int page = 1; page <= kColorGridPageCount; ++page) {
        // QSaveFile replaces the target only on commit, so a failed write leaves the earlier page
        // as it was. Pages finished before the failure stay written.
        QSaveFile file(QDir(folder).filePath(colorGridPageFileName(page)));
        if (const QString refusal = ownFileWriteRefusal(file.fileName()); !refusal.isEmpty()) {
            if (error)
                *error = refusal;
            return false;
        }
        if (!file.open(QIODevice::WriteOnly) || file.write(colorGridPageBytes(page)) < 0 || !file.commit()) {
            if (error)
                *error = file.fileName() + ": " + file.errorString();
            return false;
        }
    }
    return true;
}

void removeColorGridPages(const QString& folder)
{
    // The result of each removal is ignored, so a page that is already gone does not stop the
    // others.
    for (int page = 1; page <= kColorGridPageCount; ++page)
        QFile::remove(QDir(folder).filePath(colorGridPageFileName(page)));
}

ColorGridStatus readColorGridStatus(const QString& statusText)
{
    static const QString kChoose = QStringLiteral("Choose=");
    // The marker is removed from a copy, leaving "17" from both "17" and "Choose=17"; statusText
    // itself is still needed below to tell the two apart. Numbers outside 1 to kNamedColorCount
    // yield a default status.
    const auto number = toInt32(leadingNumber(QString(statusText).remove(kChoose)));
    if (!number || *number < 1 || *number > kNamedColorCount)
        return {};
    const auto kind = statusText.contains(kChoose) ? ColorGridStatus::Kind::Pick : ColorGridStatus::Kind::Hover;
    return {kind, *number};
}

QString hoveredColorText(const NamedColor& color)
{
    return "Color Code : " + color.code + "\r\n" + "Color Name : " + color.name;
}

} // namespace lw
