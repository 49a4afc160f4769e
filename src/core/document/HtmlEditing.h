#pragma once

#include <QString>
#include <QStringList>

#include <array>

// The formatting aids of an HTML body. The body is edited as source text: every command is a
// text insertion or replacement at the caret or around the selection, never a parse of the
// page. Texts are body texts (lines ended by CR LF) and positions count each CR LF as two.
namespace lw::htmledit {

// A body text with its selection; a length of 0 is a caret at `start`.
struct Body
{
    QString text;
    int start = 0;
    int length = 0;

    QString selectedText() const { return text.mid(start, length); }
    bool operator==(const Body&) const = default;
};

// Which of its own opening tags the editor has left without their closing tag. Text typed by
// hand never changes it, so it tells only what the editor itself inserted.
class OpenTags
{
public:
    enum Tag
    {
        Bold,
        Italic,
        Underline,
        AlignLeft,
        AlignCenter,
        AlignRight,
        Indent,
        ListItem,
        Heading,
        FontFace,
        FontSize,
        FontColor,
        TagCount
    };

    bool isOpen(Tag tag) const { return m_open[tag]; }
    void setOpen(Tag tag, bool open) { m_open[tag] = open; }
    // Level of the last heading tag inserted (1..3); 0 before the first.
    int headingLevel() const { return m_headingLevel; }
    void setHeadingLevel(int level) { m_headingLevel = level; }

private:
    std::array<bool, TagCount> m_open{};
    int m_headingLevel = 0;
};

// The three list styles, numbered 1..3 as they are stored.
enum ListStyle
{
    Disc = 1,
    Circle = 2,
    Square = 3
};

// A value made safe to stand between the double quotes of an attribute: a '"' in it could
// otherwise end the attribute early.
QString attributeText(const QString& value);

// The tag primitive. With a selection, open + selection + close replaces it and the same text
// stays selected inside the tags; the flag is kept. Without one, the closing tag goes in at the
// caret when the flag is set, else the opening tag; the flag follows.
Body insertTag(const Body& body, const QString& open, const QString& close, bool& isOpen);
Body insertTag(const Body& body, const QString& open, const QString& close, OpenTags& tags,
               OpenTags::Tag tag);

// Replaces the selection with the text; the caret ends behind it.
Body insertText(const Body& body, const QString& text);

// The "type" of a list item of the style; a style outside 1..3 counts as a disc.
QString listTypeName(int style);
QString listItemTag(int style);

// The tag commands of the formatting toolbar (bold, italic, underline, the three alignments,
// the list item, the indent) by their button keys. False for a key that is not one of them.
bool isTagCommand(const QString& key);
Body applyTagCommand(const Body& body, const QString& key, OpenTags& tags, int listStyle);

// The list-style entries' captions with the chosen style's entry (1..3) marked " (Default)"
// once and the mark taken off the others.
QStringList markDefaultListStyle(const QStringList& captions, int style);

// The font, size and heading lists. A second choice while the list's tag is open closes the
// open tag at the caret before opening the new one (with a selection both wrap it).
Body chooseFont(const Body& body, const QString& fontName, OpenTags& tags);
// The size list offers point sizes "8".."14"; HTML sizes run 1..7.
int htmlFontSize(const QString& listText);
Body chooseFontSize(const Body& body, const QString& listText, OpenTags& tags);
// Entry 0 is the normal text: it closes an open heading and opens none. Entries 1..3 are the
// heading levels.
Body chooseHeading(const Body& body, int entry, OpenTags& tags);

// The font colour: a colour tag of its own, toggled like the other tags.
Body applyFontColor(const Body& body, const QString& code, OpenTags& tags);

// The background colour of the body: the bgcolor of the first body tag becomes the code,
// whatever the letter case, the quotes and the other attributes of the tag; a body tag without
// one gets it; a text without a body tag gets a new one in front. The selection moves with the
// text it covers.
Body applyBodyColor(const Body& body, const QString& code);
// The page colour that a table or link style is drawn against: the body's bgcolor, or white.
QString bodyColor(const QString& text);

// The Enter key in the body, typed line break included: in an HTML body "<br>" before the
// break, or in list mode "</li>" before it and a new list item after it; a plain-text body gets
// the line break alone.
Body pressEnter(const Body& body, bool isHtml, const OpenTags& tags, int listStyle);

// Links. The input box proposes "http://" + the selection for a web link and the selection for
// a mail link. An empty answer changes nothing; without a selection the placeholder text goes
// in first, and the link ends up around the selection, which stays selected.
QString proposedLinkAnswer(const Body& body, bool isWebLink);
Body insertLink(const Body& body, bool isWebLink, const QString& answer, const QString& placeholder);

// A picture: the selection stays and is followed by the picture tag; an empty path changes
// nothing.
Body insertPicture(const Body& body, const QString& filePath);

} // namespace lw::htmledit
