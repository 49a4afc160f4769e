/*
 * Turns the link looks a document stores into CSS and puts that CSS into HTML. The stored lists
 * become a LinkStates through statesFromLists, and both styleBlock and previewPage build their CSS
 * from it through the same rules(), so the preview shows what a document would get. withStyleBlock
 * then places the finished block in a document's head. It recognises an earlier block by the
 * opening tag that styleBlock writes, so the two must go on sharing kStyleStart and kStyleEnd. The
 * functions keep no state between calls; each returns a new value.
 */
#include "htmltools/LinkStyleSheet.h"

#include "text/TextTable.h"

#include <QStringList>

namespace lw::linkstyle {
namespace {

using text::loadText;

const QString kCrLf = QStringLiteral("\r\n");
// The info attribute tells this block from other style elements in the head. With a different text
// here, blocks already written into documents would no longer be found, and a second one would be
// added beside them.
const QString kStyleStart = QStringLiteral("<style info=\"ForLink\">");
const QString kStyleEnd = QStringLiteral("</style>");

std::array<QString, kStateCount> listEntries(const QString& list, const std::array<QString, kStateCount>& defaults)
{
    // Splitting an empty text gives one empty part, which would overwrite the first default, so
    // this case is settled beforehand.
    if (list.isEmpty())
        return defaults;
    // Empty parts count as entries: "3;;1" gives "3", an empty text and "1", and the empty one
    // replaces its default too.
    const QStringList parts = list.split(QLatin1Char(';'));
    std::array<QString, kStateCount> entries = defaults;
    for (int i = 0; i < kStateCount && i < parts.size(); ++i)
        entries[i] = parts.at(i);
    return entries;
}

QString joined(const std::array<QString, kStateCount>& entries)
{
    // There is no escape for ";" inside an entry. The colours "a;b", "c" and "d" would be stored
    // as "a;b;c;d" and read back as "a", "b" and "c", which is why isStorableColor exists.
    return QStringList(entries.begin(), entries.end()).join(QLatin1Char(';'));
}

QString cssValue(const QString& index, const char* const (&values)[4])
{
    for (int i = 0; i < 4; ++i) {
        // The index is compared as text, not converted, so "01" or " 1" matches no entry and gives
        // the empty result.
        if (index == QString::number(i))
            return QString::fromLatin1(values[i]);
    }
    return QString();
}

QString rule(const char* selector, const LinkStates& states, int state)
{
    // One arg() call fills all four places together, so a "%1" inside a typed colour is not taken
    // for a place to fill. State 0 of the defaults gives
    // a:link{text-decoration:underline;text-transform:none;color:blue}.
    return QStringLiteral("        a:%1{text-decoration:%2;text-transform:%3;color:%4}")
        .arg(QLatin1String(selector), cssDecoration(states.decoration[state]),
             cssTransform(states.transform[state]), states.color[state]);
}

// The order matters: these selectors weigh the same in CSS, so the later rule wins. The hover rule
// must follow link and visited, or its look would not show on them.
QStringList rules(const LinkStates& states)
{
    // The active link shares the first state's look.
    return {rule("link", states, 0), rule("visited", states, 1), rule("active", states, 0),
            rule("hover", states, 2)};
}

// The text with `insertion` after every occurrence of `piece`, found ignoring case; the
// occurrences keep their own letters.
QString insertAfterEach(const QString& text, const QString& piece, const QString& insertion)
{
    // The search runs over the original text and not over the output, so an insertion that itself
    // contains the piece is not found again. The piece must not be empty, because the search
    // position moves on by its length.
    QString out;
    qsizetype from = 0;
    qsizetype at = text.indexOf(piece, 0, Qt::CaseInsensitive);
    while (at >= 0) {
        const qsizetype end = at + piece.size();
        out += QStringView(text).mid(from, end - from);
        out += insertion;
        from = end;
        at = text.indexOf(piece, from, Qt::CaseInsensitive);
    }
    out += QStringView(text).mid(from);
    return out;
}

// From the first `start` to the first `end` after it, both found ignoring case and both
// included. Empty when either is missing.
QString elementBetween(const QString& text, const QString& start, const QString& end)
{
    // The end is searched from the start's position, so an end tag that belongs to an earlier
    // element is passed over. The slice keeps the text's own letter case, which lets
    // withStyleBlock look for exactly this text.
    const qsizetype from = text.indexOf(start, 0, Qt::CaseInsensitive);
    if (from < 0)
        return QString();
    const qsizetype to = text.indexOf(end, from, Qt::CaseInsensitive);
    if (to < 0)
        return QString();
    return text.mid(from, to + end.size() - from);
}

} // namespace

LinkStates defaultStates()
{
    LinkStates states;
    // The entries are positions in the value arrays below, held as text: "1" is underline in
    // cssDecoration, and "0" is none in cssTransform.
    states.decoration = {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")};
    states.transform = {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
    states.color = {QStringLiteral("blue"), QStringLiteral("#d02090"), QStringLiteral("red")};
    return states;
}

LinkStates statesFromLists(const QString& decorations, const QString& transforms, const QString& colors)
{
    // Each list is completed separately, so an empty colour list brings the default colours
    // without touching the stored decorations.
    const LinkStates defaults = defaultStates();
    LinkStates states;
    states.decoration = listEntries(decorations, defaults.decoration);
    states.transform = listEntries(transforms, defaults.transform);
    states.color = listEntries(colors, defaults.color);
    return states;
}

QString decorationList(const LinkStates& states)
{
    return joined(states.decoration);
}

QString transformList(const LinkStates& states)
{
    return joined(states.transform);
}

QString colorList(const LinkStates& states)
{
    return joined(states.color);
}

bool isStorableColor(const QString& color)
{
    return !color.contains(QLatin1Char(';'));
}

QString cssDecoration(const QString& index)
{
    static const char* const values[4] = {"none", "underline", "overline", "line-through"};
    return cssValue(index, values);
}

QString cssTransform(const QString& index)
{
    static const char* const values[4] = {"none", "capitalize", "uppercase", "lowercase"};
    return cssValue(index, values);
}

QString styleBlock(const LinkStates& states)
{
    // The lines are the opening tag, the four rules and the closing tag. The missing line end
    // after the last suits withStyleBlock, which adds its own when it inserts the block.
    QStringList lines{QStringLiteral("  ") + kStyleStart};
    lines += rules(states);
    lines += QStringLiteral("  ") + kStyleEnd;
    return lines.join(kCrLf);
}

QString previewPage(const LinkStates& states, const QString& backgroundColor)
{
    QStringList lines{
        QStringLiteral("<html>"),
        QStringLiteral("  <head>"),
        QStringLiteral("   <script language=\"javascript\">"),
        QStringLiteral("    <!--Function for hide scrollbars-->"),
        QStringLiteral("    function NoScrolls()"),
        QStringLiteral("      {"),
        QStringLiteral("        document.body.style.overflow='hidden';"),
        QStringLiteral("      }"),
        QString(),
        QStringLiteral("    <!--Function for suppress right click-->"),
        QStringLiteral("    function BlockRightClick()"),
        QStringLiteral("      {"),
        QStringLiteral("        return false;"),
        QStringLiteral("      }"),
        QStringLiteral("   </script>"),
        QString(),
        QString(),
        QStringLiteral("  <!-- Style of Link -->"),
        QStringLiteral("  ") + kStyleStart,
        QString(),
    };
    // The same four rules as in styleBlock, here set between blank lines.
    lines += rules(states);
    lines += QStringList{
        QString(),
        QStringLiteral("  ") + kStyleEnd,
        QStringLiteral("  <!-- End of Link Style -->"),
        QString(),
        QStringLiteral("  </head>"),
        QString(),
        QString(),
        QStringLiteral("  <body bgcolor=\"%1\" oncontextmenu=\"return BlockRightClick();\" onload=\"NoScrolls();\">")
            .arg(backgroundColor),
        QString(),
        QStringLiteral("  <table border=\"0\" cellspacing=\"0\" cellpadding=\"0\" width=\"100%\" height=\"100%\">"),
        QStringLiteral("    <tr width=\"100%\" height=\"100%\">"),
        QStringLiteral("      <td widh=\"100%\" height=\"100%\" align=\"center\" valign=\"center\">"),
        QStringLiteral("        <a href=\"#self\">") + loadText(372) + QStringLiteral("</a>"),
        QStringLiteral("      </td>"),
        QStringLiteral("    </tr>"),
        QStringLiteral("  </table>"),
        QString(),
        QStringLiteral("  </body>"),
        QStringLiteral("</html>"),
    };
    // join() puts line ends between the lines only, so the last one is added here.
    return lines.join(kCrLf) + kCrLf;
}

QString withStyleBlock(const QString& body, const QString& block)
{
    // The head runs from " <head>" to the "<" that opens its closing tag.
    const qsizetype headAt = body.indexOf(QStringLiteral(" <head>"), 0, Qt::CaseInsensitive);
    // One negative value stands for both failures, no opening tag and no closing tag after it. The
    // opening tag is searched with a space in front, so a head tag directly after another tag does
    // not count.
    const qsizetype headEnd =
        headAt < 0 ? -1 : body.indexOf(QStringLiteral("</head>"), headAt, Qt::CaseInsensitive);
    if (headEnd < 0) {
        // The new header holds a head tag with that leading space and a closing tag, so a later
        // call finds this head and replaces the block there instead of adding another header.
        const QString header = QStringLiteral("<html>") + kCrLf + loadText(319) + QStringLiteral(" <head>") + kCrLf +
                               QStringLiteral("     <META NAME=\"GENERATOR\" CONTENT=\"Tavin - Letterwind\">") + kCrLf +
                               QStringLiteral(" ") + loadText(323) + kCrLf + block + kCrLf + QStringLiteral("  ") +
                               loadText(324) + kCrLf + QStringLiteral(" </head>") + kCrLf + loadText(320);
        return header + kCrLf + body;
    }
    // The slice takes in the leading space and the "<" of the closing tag. If the space is at 6
    // and the closing tag at 14, it is 14 + 1 - 6 = 9 characters long.
    const QString head = body.mid(headAt, headEnd + 1 - headAt);

    QString newHead;
    const QString oldBlock = elementBetween(head, kStyleStart, kStyleEnd);
    if (!oldBlock.isEmpty()) {
        // The replacement reaches each copy of the old block's text in the head, whatever its
        // letter case; a block with other contents stays.
        newHead = head;
        newHead.replace(oldBlock, block, Qt::CaseInsensitive);
    } else {
        newHead = insertAfterEach(head, QStringLiteral("<head>"),
                                  kCrLf + QStringLiteral("  ") + loadText(323) + kCrLf + block + kCrLf +
                                      QStringLiteral("  ") + loadText(324) + kCrLf);
    }
    // Only the head itself changes: text further down that reads the same is the mail's own.
    QString result = body;
    result.replace(headAt, head.size(), newHead);
    return result;
}

QString documentClosedMessage()
{
    return QStringLiteral("The document these link styles were set up for has been closed.\r\n"
                          "Nothing has been changed.");
}

QString notHtmlMessage()
{
    return QStringLiteral("The document is plain text now: link styles can only be written into an "
                          "HTML document.\r\nNothing has been changed.");
}

} // namespace lw::linkstyle
