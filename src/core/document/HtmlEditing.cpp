/*
 * Puts HTML tags into a text at the caret or around the selection, and reads or sets the
 * background colour of its body element. Each edit returns a changed copy of the Body it is given.
 * The caller's OpenTags carries over from one call to the next which tags were opened and not yet
 * closed. Tag buttons, fonts, headings, font colours and links end in insertTag, while plain
 * insertions go through insertText. The colour functions find the body tag and its attribute with
 * small scanners, so the rest of the page stays untouched.
 */
#include "document/HtmlEditing.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace lw::htmledit {
namespace {

const QString kDefaultMark = QStringLiteral(" (Default)");

struct TagCommand
{
    const char* key;
    // Null when the tag has to be built for each call; applyTagCommand tests for it before use.
    const char* open;
    const char* close;
    OpenTags::Tag tag;
};

// The list item's opening tag depends on the list style and is built apart.
const TagCommand kTagCommands[] = {
    {"cmdBold", "<b>", "</b>", OpenTags::Bold},
    {"cmdItalic", "<i>", "</i>", OpenTags::Italic},
    {"cmdUnderlign", "<u>", "</u>", OpenTags::Underline},
    {"cmdLeft", "<div align=\"left\">", "</div>", OpenTags::AlignLeft},
    {"cmdCenter", "<div align=\"center\">", "</div>", OpenTags::AlignCenter},
    {"cmdRight", "<div align=\"right\">", "</div>", OpenTags::AlignRight},
    {"cmdList", nullptr, "</li>", OpenTags::ListItem},
    {"cmdSpace", "<ul>", "</ul>", OpenTags::Indent},
};

const TagCommand* findTagCommand(const QString& key)
{
    for (const TagCommand& c : kTagCommands) {
        if (key == QLatin1String(c.key))
            return &c;
    }
    return nullptr;
}

// The start is clamped first and the length then against what is left behind it: in a text of 5
// characters, start 4 with length 9 becomes 4 and 1. Negative values become 0.
Body clamped(const Body& body)
{
    Body b = body;
    b.start = std::clamp(b.start, 0, int(b.text.size()));
    b.length = std::clamp(b.length, 0, int(b.text.size()) - b.start);
    return b;
}

// Replaces [from, from + count) of the text; the selection keeps covering the text it covered.
Body replaceRange(const Body& body, int from, int count, const QString& insert)
{
    Body b = body;
    b.text = body.text.left(from) + insert + body.text.mid(from + count);
    const int delta = int(insert.size()) - count;
    // Positions before the range stay and those behind it shift by the change in size: with 3
    // characters at 10 replaced by 5, position 20 becomes 22. Inside the range, a start goes to
    // the front of the insert and an end to its back. With count 0, a position equal to from
    // counts as behind and moves past the insert.
    auto map = [&](int position, bool isEnd) {
        if (position < from)
            return position;
        if (position >= from + count)
            return position + delta;
        return isEnd ? from + int(insert.size()) : from;
    };
    const int end = map(body.start + body.length, true);
    b.start = map(body.start, false);
    b.length = std::max(0, end - b.start);
    return b;
}

bool isSpace(QChar c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// Start of the first "<body" element (any letter case), or -1.
qsizetype findBodyTag(const QString& text)
{
    const QLatin1String name("<body");
    for (qsizetype at = text.indexOf(name, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(name, at + 1, Qt::CaseInsensitive)) {
        // The name has to end here, otherwise "<bodyguard>" would pass for a body element.
        const qsizetype next = at + name.size();
        if (next >= text.size() || isSpace(text[next]) || text[next] == '>' || text[next] == '/')
            return at;
    }
    return -1;
}

// The ">" that ends the element whose attributes start at `from`: a ">" inside a quoted value
// does not count. -1 when the element is not closed.
qsizetype findTagEnd(const QString& text, qsizetype from)
{
    // Null while outside a quoted value. Inside one, only the same kind of quote ends it, so an
    // apostrophe between double quotes changes nothing.
    QChar quote;
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return -1;
}

// Offsets into the scanned text. The value range includes the quotes, if there are any, so
// replacing it replaces them too.
struct Attribute
{
    qsizetype nameEnd = -1;
    qsizetype valueStart = -1; // -1: the attribute has no value
    qsizetype valueEnd = -1;
};

// The attribute of that name (any letter case) among the attributes in [from, end).
std::optional<Attribute> findAttribute(const QString& text, qsizetype from, qsizetype end,
                                       const QString& wanted)
{
    qsizetype i = from;
    while (i < end) {
        while (i < end && (isSpace(text[i]) || text[i] == '/'))
            ++i;
        const qsizetype nameStart = i;
        while (i < end && !isSpace(text[i]) && text[i] != '=' && text[i] != '/')
            ++i;
        // A stray "=" gives an empty name; without this step the loop would stay on it for ever.
        if (i == nameStart) {
            ++i;
            continue;
        }
        Attribute a;
        a.nameEnd = i;
        const bool match =
            QStringView(text).mid(nameStart, i - nameStart).compare(wanted, Qt::CaseInsensitive) == 0;
        // Looks ahead for a "=" that may follow blanks. i moves on only when there is one, so
        // after an attribute without a value the next name is read normally.
        qsizetype j = i;
        while (j < end && isSpace(text[j]))
            ++j;
        if (j < end && text[j] == '=') {
            ++j;
            while (j < end && isSpace(text[j]))
                ++j;
            a.valueStart = j;
            if (j < end && (text[j] == '"' || text[j] == '\'')) {
                const qsizetype close = text.indexOf(text[j], j + 1);
                // A quote that is not closed before end makes the value run up to end.
                j = close < 0 || close >= end ? end : close + 1;
            } else {
                while (j < end && !isSpace(text[j]))
                    ++j;
            }
            a.valueEnd = j;
            i = j;
        }
        // Tested only after the value has been passed, so a name that merely occurs inside another
        // attribute's value is not matched. Of two attributes with the same name, the first is
        // returned.
        if (match)
            return a;
    }
    return std::nullopt;
}

} // namespace

QString attributeText(const QString& value)
{
    // The tags built here put values between double quotes, so a raw one would end the value
    // early.
    QString text = value;
    return text.replace(QLatin1Char('"'), QLatin1String("&quot;"));
}

Body insertTag(const Body& body, const QString& open, const QString& close, bool& isOpen)
{
    const Body b = clamped(body);
    // With a selection both tags go in at once, and isOpen is neither read nor changed. Wrapping
    // "ab" of "xaby" in "<b>" and "</b>" moves the start from 1 to 4, so "ab" stays selected.
    if (b.length > 0) {
        Body wrapped = replaceRange(b, b.start, b.length, open + b.selectedText() + close);
        wrapped.start = b.start + int(open.size());
        wrapped.length = b.length;
        return wrapped;
    }
    // At a caret, calls alternate: one inserts the opening tag, the next the closing one, with the
    // caret left behind it.
    const Body result = insertText(b, isOpen ? close : open);
    isOpen = !isOpen;
    return result;
}

Body insertTag(const Body& body, const QString& open, const QString& close, OpenTags& tags, OpenTags::Tag tag)
{
    // The state goes through a local variable, because the other overload flips a plain bool and
    // tags is reached only through its own functions.
    bool isOpen = tags.isOpen(tag);
    const Body result = insertTag(body, open, close, isOpen);
    tags.setOpen(tag, isOpen);
    return result;
}

Body insertText(const Body& body, const QString& text)
{
    const Body b = clamped(body);
    Body result;
    result.text = b.text.left(b.start) + text + b.text.mid(b.start + b.length);
    result.start = b.start + int(text.size());
    result.length = 0;
    return result;
}

QString listTypeName(int style)
{
    switch (style) {
    case Circle:
        return QStringLiteral("circle");
    case Square:
        return QStringLiteral("square");
    // Also catches numbers that are no list style, so a list item still gets a valid type.
    default:
        return QStringLiteral("disc");
    }
}

QString listItemTag(int style)
{
    return QStringLiteral("<li type=\"%1\">").arg(listTypeName(style));
}

bool isTagCommand(const QString& key)
{
    return findTagCommand(key) != nullptr;
}

Body applyTagCommand(const Body& body, const QString& key, OpenTags& tags, int listStyle)
{
    const TagCommand* c = findTagCommand(key);
    // An unknown key changes neither the text nor the open tags.
    if (!c)
        return body;
    const QString open = c->open ? QString::fromLatin1(c->open) : listItemTag(listStyle);
    return insertTag(body, open, QString::fromLatin1(c->close), tags, c->tag);
}

QStringList markDefaultListStyle(const QStringList& captions, int style)
{
    QStringList marked;
    for (int i = 0; i < captions.size(); ++i) {
        QString caption = captions[i];
        // Removing the mark from each caption first takes it off the former default and keeps
        // marks from piling up when captions are marked again.
        caption.remove(kDefaultMark);
        // Styles count from 1 and captions from 0: style 2 marks captions[1]. A style outside the
        // list marks none.
        if (i + 1 == style)
            caption += kDefaultMark;
        marked << caption;
    }
    return marked;
}

namespace {

// A list choice: the tag of its kind left open is closed first, then the new one goes in.
Body insertChosenTag(const Body& body, const QString& open, const QString& close, OpenTags& tags,
                     OpenTags::Tag tag)
{
    Body b = body;
    // At a caret the first call inserts only the closing tag and clears the state, so it does not
    // matter that open already names the new choice. The second call then opens the new tag and
    // leaves it open.
    if (tags.isOpen(tag))
        b = insertTag(b, open, close, tags, tag);
    return insertTag(b, open, close, tags, tag);
}

} // namespace

Body chooseFont(const Body& body, const QString& fontName, OpenTags& tags)
{
    return insertChosenTag(body, QStringLiteral("<font face=\"%1\">").arg(attributeText(fontName)),
                           QStringLiteral("</font>"), tags, OpenTags::FontFace);
}

// Maps point sizes to the HTML sizes 1 to 7 by taking off 6 after rounding: 10 gives 4, 10.5 gives
// 5, and 18 would give 12 and is cut to 7. Text that is no number reads as 0 and gives 1.
int htmlFontSize(const QString& listText)
{
    const double points = listText.trimmed().toDouble();
    return std::clamp(int(std::lround(points)) - 6, 1, 7);
}

Body chooseFontSize(const Body& body, const QString& listText, OpenTags& tags)
{
    return insertChosenTag(body, QStringLiteral("<font size=\"%1\">").arg(htmlFontSize(listText)),
                           QStringLiteral("</font>"), tags, OpenTags::FontSize);
}

Body chooseHeading(const Body& body, int entry, OpenTags& tags)
{
    auto open = [](int level) { return QStringLiteral("<h%1>").arg(level); };
    auto close = [](int level) { return QStringLiteral("</h%1>").arg(level); };
    const bool headingOpen = tags.isOpen(OpenTags::Heading);
    if (entry <= 0 || entry > 3) {
        // Normal text has no tag of its own: it only ends the heading left open at the caret.
        if (!headingOpen || body.length > 0)
            return body;
        // Reached only without a selection, where insertTag closes the open heading; a selection
        // would be wrapped in another one.
        return insertTag(body, open(tags.headingLevel()), close(tags.headingLevel()), tags,
                         OpenTags::Heading);
    }
    Body b = body;
    if (headingOpen)
        b = insertTag(b, open(tags.headingLevel()), close(tags.headingLevel()), tags, OpenTags::Heading);
    // Stored only after the old heading is closed, because its closing tag needs the old level:
    // going from level 1 to 3 at a caret inserts "</h1><h3>".
    tags.setHeadingLevel(entry);
    return insertTag(b, open(entry), close(entry), tags, OpenTags::Heading);
}

Body applyFontColor(const Body& body, const QString& code, OpenTags& tags)
{
    // Unlike a font choice, this does not close and reopen: at a caret with a colour tag open, it
    // inserts just the closing tag.
    return insertTag(body, QStringLiteral("<font color=\"%1\">").arg(attributeText(code)),
                     QStringLiteral("</font>"), tags, OpenTags::FontColor);
}

Body applyBodyColor(const Body& body, const QString& code)
{
    const Body b = clamped(body);
    const QString value = QLatin1Char('"') + attributeText(code) + QLatin1Char('"');
    const qsizetype tag = findBodyTag(b.text);
    // 5 is the length of "<body". When no tag was found this offset is meaningless, but tagEnd is
    // then -1 and the function returns before using it.
    const qsizetype attributesStart = tag + 5;
    const qsizetype tagEnd = tag < 0 ? -1 : findTagEnd(b.text, attributesStart);
    // Without a complete body tag a new one goes to the very front of the text, and the selection
    // moves along with its text.
    if (tagEnd < 0)
        return replaceRange(b, 0, 0, "<body bgcolor=" + value + ">");
    const auto bgcolor = findAttribute(b.text, attributesStart, tagEnd, QStringLiteral("bgcolor"));
    // The blanks on both sides keep the attribute apart from the tag name and from whatever
    // follows it.
    if (!bgcolor)
        return replaceRange(b, int(attributesStart), 0, " bgcolor=" + value + " ");
    if (bgcolor->valueStart < 0)
        return replaceRange(b, int(bgcolor->nameEnd), 0, "=" + value);
    // The old range includes its quotes and value brings its own, so bgcolor=red and bgcolor='red'
    // both end up with one pair of double quotes.
    return replaceRange(b, int(bgcolor->valueStart), int(bgcolor->valueEnd - bgcolor->valueStart), value);
}

QString bodyColor(const QString& text)
{
    const qsizetype tag = findBodyTag(text);
    const qsizetype tagEnd = tag < 0 ? -1 : findTagEnd(text, tag + 5);
    const auto bgcolor =
        tagEnd < 0 ? std::nullopt : findAttribute(text, tag + 5, tagEnd, QStringLiteral("bgcolor"));
    // White stands for a missing or unclosed body tag, a missing attribute and one without a
    // value; an empty value gets the same answer below.
    if (!bgcolor || bgcolor->valueStart < 0)
        return QStringLiteral("#ffffff");
    QString value = text.mid(bgcolor->valueStart, bgcolor->valueEnd - bgcolor->valueStart);
    // The outer quotes come off before "&quot;" is turned back, so a quote that belongs to the
    // value is not taken for a delimiter. The size test keeps a lone quote from counting as both
    // ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    value.replace(QLatin1String("&quot;"), QLatin1String("\""));
    return value.isEmpty() ? QStringLiteral("#ffffff") : value;
}

Body pressEnter(const Body& body, bool isHtml, const OpenTags& tags, int listStyle)
{
    const QString lineBreak = QStringLiteral("\r\n");
    if (!isHtml)
        return insertText(body, lineBreak);
    // One item is closed and the next opened in the same insertion, so the list item stays open
    // and tags need not change.
    if (tags.isOpen(OpenTags::ListItem))
        return insertText(body, "</li>" + lineBreak + listItemTag(listStyle));
    return insertText(body, "<br>" + lineBreak);
}

QString proposedLinkAnswer(const Body& body, bool isWebLink)
{
    const QString selected = clamped(body).selectedText();
    return isWebLink ? "http://" + selected : selected;
}

Body insertLink(const Body& body, bool isWebLink, const QString& answer, const QString& placeholder)
{
    if (answer.isEmpty())
        return body;
    Body b = clamped(body);
    if (b.length == 0 && !placeholder.isEmpty()) {
        b = insertText(b, placeholder);
        // insertText leaves the caret behind the placeholder; going back by its length selects it,
        // so that insertTag wraps it like text the user had selected.
        b.start -= int(placeholder.size());
        b.length = int(placeholder.size());
    }
    const QString target = isWebLink ? attributeText(answer) : "mailto:" + attributeText(answer);
    // Links are not tracked in OpenTags, so each call starts with a flag of its own that says
    // closed.
    bool linkOpen = false;
    return insertTag(b, "<a href=\"" + target + "\">", QStringLiteral("</a>"), linkOpen);
}

Body insertPicture(const Body& body, const QString& filePath)
{
    if (filePath.isEmpty())
        return body;
    const Body b = clamped(body);
    // insertText replaces the selection, so the selected text is put back in front of the picture.
    return insertText(b, b.selectedText() + "<img src=\"" + attributeText(filePath) + "\">");
}

} // namespace lw::htmledit
