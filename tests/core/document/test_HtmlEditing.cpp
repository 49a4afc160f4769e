/*
 * Checks the editing commands of an HTML body as plain functions: each takes a Body, which is a
 * text with a selection, and returns the changed one. Which tags are open is kept apart from the
 * text in an OpenTags object, which the caller passes from command to command and which decides
 * whether the next one opens or closes. Most rows write the selection into the text as marks;
 * marked() turns such text into a Body and shown() turns the result back, so one string comparison
 * covers both text and selection.
 */
#include "document/HtmlEditing.h"

#include <QTest>

using namespace lw;
using htmledit::Body;
using htmledit::OpenTags;

namespace {

// Bodies are written with their selection marked: "ab[cd]e" selects "cd", "ab|cd" is a caret.
Body marked(const QString& text)
{
    // The caret mark is looked for first, so a text holding "|" is never read as a bracketed
    // selection. Text meant to contain one of the marks literally cannot be written this way.
    Body b;
    b.text = text;
    const qsizetype caret = text.indexOf('|');
    if (caret >= 0) {
        b.text.remove(caret, 1);
        b.start = int(caret);
        return b;
    }
    const qsizetype open = text.indexOf('[');
    const qsizetype close = text.indexOf(']');
    if (open >= 0 && close > open) {
        // The later mark goes first, because removing "[" would shift the position of "]". For
        // "ab[cd]e" open is 2 and close is 5, so the selection starts at 2 with length 5 - 2 - 1 =
        // 2.
        b.text.remove(close, 1);
        b.text.remove(open, 1);
        b.start = int(open);
        b.length = int(close - open - 1);
        return b;
    }
    // Without any mark the caret stands behind the last character.
    b.start = int(text.size());
    return b;
}

// The reverse of marked(): an empty selection is shown as "|", any other in brackets.
QString shown(const Body& b)
{
    QString text = b.text;
    if (b.length == 0)
        return text.insert(b.start, '|');
    // The closing mark is inserted first, while start still counts from the unmarked text. With
    // start 2 and length 2, "abcde" becomes "abcd]e" and then "ab[cd]e".
    text.insert(b.start + b.length, ']');
    return text.insert(b.start, '[');
}

} // namespace

class TestHtmlEditing : public QObject
{
    Q_OBJECT

private slots:
    void tagCommands_data();
    void tagCommands();
    void tagsKeepTheirOwnFlags();
    void unknownCommandChangesNothing();
    void positionsCountLineBreaksAsTwo_data();
    void positionsCountLineBreaksAsTwo();
    void listStyleNames_data();
    void listStyleNames();
    void defaultListStyleMark_data();
    void defaultListStyleMark();
    void formatLists_data();
    void formatLists();
    void fontSizes_data();
    void fontSizes();
    void fontColor_data();
    void fontColor();
    void keys_data();
    void keys();
    void links_data();
    void links();
    void proposedLinkAnswer_data();
    void proposedLinkAnswer();
    void bodyColorChange_data();
    void bodyColorChange();
    void bodyColorRead_data();
    void bodyColorRead();
    void pictures_data();
    void pictures();
};

void TestHtmlEditing::tagCommands_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("openBefore");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("openAfter");

    const struct
    {
        const char* key;
        const char* open;
        const char* close;
    } commands[] = {
        {"cmdBold", "<b>", "</b>"},
        {"cmdItalic", "<i>", "</i>"},
        {"cmdUnderlign", "<u>", "</u>"},
        {"cmdLeft", "<div align=\"left\">", "</div>"},
        {"cmdCenter", "<div align=\"center\">", "</div>"},
        {"cmdRight", "<div align=\"right\">", "</div>"},
        {"cmdList", "<li type=\"circle\">", "</li>"},
        {"cmdSpace", "<ul>", "</ul>"},
    };
    // Each command gets four rows, one for each mix of caret or selection with flag clear or set.
    // At a caret the flag chooses between opening and closing tag and is flipped; around a
    // selection both tags are written and the flag keeps its value.
    for (const auto& c : commands) {
        const QString open = QString::fromUtf8(c.open);
        const QString close = QString::fromUtf8(c.close);
        QTest::addRow("%s opens at the caret", c.key)
            << c.key << "ab|cd" << false << "ab" + open + "|cd" << true;
        QTest::addRow("%s closes at the caret", c.key)
            << c.key << "ab|cd" << true << "ab" + close + "|cd" << false;
        QTest::addRow("%s wraps the selection", c.key)
            << c.key << "a[bc]d" << false << "a" + open + "[bc]" + close + "d" << false;
        QTest::addRow("%s wraps and leaves its tag open", c.key)
            << c.key << "a[bc]d" << true << "a" + open + "[bc]" + close + "d" << true;
    }
}

void TestHtmlEditing::tagCommands()
{
    QFETCH(QString, key);
    QFETCH(QString, before);
    QFETCH(bool, openBefore);
    QFETCH(QString, after);
    QFETCH(bool, openAfter);
    QVERIFY(htmledit::isTagCommand(key));
    OpenTags tags;
    // Every tag command answers to a flag of its own; find it by trying the command once.
    OpenTags probe;
    // The trial runs on its own OpenTags, so the flags of the real run stay clear. At a caret a
    // closed tag opens, which leaves the flag of this command set.
    htmledit::applyTagCommand(marked("|"), key, probe, htmledit::Circle);
    int tag = -1;
    for (int t = 0; t < OpenTags::TagCount; ++t) {
        if (probe.isOpen(OpenTags::Tag(t))) {
            // Fails when a second flag is found set, which would mean that one command opens two
            // tags.
            QCOMPARE(tag, -1);
            tag = t;
        }
    }
    QVERIFY(tag >= 0);
    tags.setOpen(OpenTags::Tag(tag), openBefore);
    // The circle style is passed for every command, but only the expected text of cmdList depends
    // on it.
    const Body result = htmledit::applyTagCommand(marked(before), key, tags, htmledit::Circle);
    QCOMPARE(shown(result), after);
    QCOMPARE(tags.isOpen(OpenTags::Tag(tag)), openAfter);
}

void TestHtmlEditing::tagsKeepTheirOwnFlags()
{
    // Bold twice opens and closes; italic in between has its own flag.
    OpenTags tags;
    Body b = marked("|");
    // Each key appears twice, so its second use closes what the first opened. The closing tags
    // follow the order of the commands, not the nesting, which is why "</b>" comes before "</i>".
    for (const char* key : {"cmdBold", "cmdItalic", "cmdBold", "cmdCenter", "cmdItalic", "cmdCenter"})
        b = htmledit::applyTagCommand(b, key, tags, htmledit::Disc);
    QCOMPARE(shown(b), QString("<b><i></b><div align=\"center\"></i></div>|"));
    for (int t = 0; t < OpenTags::TagCount; ++t)
        QVERIFY(!tags.isOpen(OpenTags::Tag(t)));

    // The three font lists and the font colour all close with </font> but never close each
    // other's tags.
    b = htmledit::chooseFont(marked("|"), "Arial", tags);
    // Size "10" in the list becomes HTML size 4. The flags were all clear before these three
    // calls, so each of them only opens its tag.
    b = htmledit::chooseFontSize(b, "10", tags);
    b = htmledit::applyFontColor(b, "red", tags);
    QCOMPARE(shown(b), QString("<font face=\"Arial\"><font size=\"4\"><font color=\"red\">|"));
    QVERIFY(tags.isOpen(OpenTags::FontFace));
    QVERIFY(tags.isOpen(OpenTags::FontSize));
    QVERIFY(tags.isOpen(OpenTags::FontColor));
}

void TestHtmlEditing::unknownCommandChangesNothing()
{
    OpenTags tags;
    const Body before = marked("a[b]c");
    // Keys are compared with case, so "cmdbold" is unknown. For a key that is no tag command the
    // body comes back as it was and no flag is set.
    for (const char* key : {"cmdbold", "cmdImg", "", "cmdDisc"}) {
        QVERIFY(!htmledit::isTagCommand(key));
        QCOMPARE(htmledit::applyTagCommand(before, key, tags, htmledit::Disc), before);
    }
    for (int t = 0; t < OpenTags::TagCount; ++t)
        QVERIFY(!tags.isOpen(OpenTags::Tag(t)));
}

void TestHtmlEditing::positionsCountLineBreaksAsTwo_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("newStart");
    QTest::addColumn<int>("newLength");
    // "a\r\nbc\r\nd": the "b" is at 3, the "d" at 7.
    QTest::newRow("caret behind a break") << "a\r\nbc\r\nd" << 3 << 0 << "a\r\n<b>bc\r\nd" << 6 << 0;
    // The length 5 counts b, c, CR, LF and d. The start moves from 3 to 6 by the three characters
    // of "<b>", and the length stays, so the same text remains selected.
    QTest::newRow("selection across a break") << "a\r\nbc\r\nd" << 3 << 5 << "a\r\n<b>bc\r\nd</b>" << 6 << 5;
    QTest::newRow("selection of a whole break") << "a\r\nb" << 1 << 2 << "a<b>\r\n</b>b" << 4 << 2;
    // The length is cut to what the text holds: from position 1 of "ab" only one character is
    // left, so 9 becomes 1.
    QTest::newRow("selection past the end") << "ab" << 1 << 9 << "a<b>b</b>" << 4 << 1;
}

void TestHtmlEditing::positionsCountLineBreaksAsTwo()
{
    QFETCH(QString, before);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, after);
    QFETCH(int, newStart);
    QFETCH(int, newLength);
    OpenTags tags;
    // The body is built from numbers here, because marks cannot express a selection that reaches
    // past the end of the text.
    const Body result = htmledit::applyTagCommand({before, start, length}, "cmdBold", tags, htmledit::Disc);
    QCOMPARE(result.text, after);
    QCOMPARE(result.start, newStart);
    QCOMPARE(result.length, newLength);
}

void TestHtmlEditing::listStyleNames_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("tag");
    QTest::newRow("disc") << 1 << "<li type=\"disc\">";
    QTest::newRow("circle") << 2 << "<li type=\"circle\">";
    QTest::newRow("square") << 3 << "<li type=\"square\">";
    // Only 1 to 3 name a style. Any other number, including the 0 of a missing setting, falls back
    // to the disc.
    QTest::newRow("no stored style") << 0 << "<li type=\"disc\">";
    QTest::newRow("out of range") << 4 << "<li type=\"disc\">";
    QTest::newRow("negative") << -2 << "<li type=\"disc\">";
}

void TestHtmlEditing::listStyleNames()
{
    QFETCH(int, style);
    QFETCH(QString, tag);
    QCOMPARE(htmledit::listItemTag(style), tag);
    OpenTags tags;
    // The list command must write the same tag as listItemTag, so both are checked against one
    // column.
    QCOMPARE(htmledit::applyTagCommand(marked("|"), "cmdList", tags, style).text, tag);
}

void TestHtmlEditing::defaultListStyleMark_data()
{
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<int>("style");
    QTest::addColumn<QStringList>("marked");
    const QStringList plain = {"Disc", "Circle", "Square"};
    QTest::newRow("circle chosen") << plain << 2 << QStringList{"Disc", "Circle (Default)", "Square"};
    // The old mark is taken off before the new one is set, so choosing the same style again does
    // not add "(Default)" a second time.
    QTest::newRow("chosen again keeps one mark") << QStringList{"Disc", "Circle (Default)", "Square"} << 2
                                                 << QStringList{"Disc", "Circle (Default)", "Square"};
    QTest::newRow("mark moves") << QStringList{"Disc (Default)", "Circle", "Square"} << 3
                                << QStringList{"Disc", "Circle", "Square (Default)"};
    // Style 0 still removes an existing mark, although it sets none. This differs from
    // listItemTag, where 0 stands for the disc.
    QTest::newRow("no style marks none") << QStringList{"Disc (Default)", "Circle", "Square"} << 0 << plain;
}

void TestHtmlEditing::defaultListStyleMark()
{
    QFETCH(QStringList, captions);
    QFETCH(int, style);
    // This local list hides the helper function marked() inside this test.
    QFETCH(QStringList, marked);
    QCOMPARE(htmledit::markDefaultListStyle(captions, style), marked);
}

void TestHtmlEditing::formatLists_data()
{
    // A script of list choices: "font:NAME", "size:TEXT", "heading:ENTRY", run in order.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("choices");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("openAfter");
    QTest::newRow("font opens") << "a|b" << QStringList{"font:Arial"} << "a<font face=\"Arial\">|b" << true;
    // Unlike bold, a second choice does not merely close: it closes the open font and opens the
    // new one, so the flag stays set.
    QTest::newRow("second font closes the first")
        << "|" << QStringList{"font:Arial", "font:Verdana"}
        << "<font face=\"Arial\"></font><font face=\"Verdana\">|" << true;
    // With a font open, a choice made on a selection writes the new opening tag twice but only two
    // closing tags for three opening ones. The Arial tag is left open, and the flag stays set.
    QTest::newRow("font wraps the selection twice when open")
        << "|" << QStringList{"font:Arial", "select", "font:Verdana"}
        << "<font face=\"Arial\"><font face=\"Verdana\"><font face=\"Verdana\">[x]</font></font>" << true;
    // The selection stays on "ab" after the first wrap, so the second font lands inside the first.
    QTest::newRow("font wraps the selection once when closed")
        << "x[ab]y" << QStringList{"font:Arial", "font:Verdana"}
        << "x<font face=\"Arial\"><font face=\"Verdana\">[ab]</font></font>y" << false;
    QTest::newRow("font name is quoted")
        << "|" << QStringList{"font:A\"B"} << "<font face=\"A&quot;B\">|" << true;
    QTest::newRow("size 8") << "|" << QStringList{"size:8"} << "<font size=\"2\">|" << true;
    QTest::newRow("second size closes the first")
        << "|" << QStringList{"size:9", "size:12"} << "<font size=\"3\"></font><font size=\"6\">|" << true;
    QTest::newRow("size wraps the selection")
        << "[ab]" << QStringList{"size:11"} << "<font size=\"5\">[ab]</font>" << false;
    QTest::newRow("heading opens") << "|" << QStringList{"heading:2"} << "<h2>|" << true;
    // Heading 0 is the normal style: at a caret it closes the open heading and opens nothing.
    QTest::newRow("normal closes the open heading")
        << "|" << QStringList{"heading:2", "heading:0"} << "<h2></h2>|" << false;
    QTest::newRow("another heading closes the open one")
        << "|" << QStringList{"heading:1", "heading:3"} << "<h1></h1><h3>|" << true;
    QTest::newRow("normal with nothing open") << "a|b" << QStringList{"heading:0"} << "a|b" << false;
    // Normal has no tag to wrap around a selection, so neither the text nor the flag changes, even
    // while a heading is open.
    QTest::newRow("normal leaves a selection alone")
        << "|" << QStringList{"heading:1", "select", "heading:0"} << "<h1>[x]" << true;
    QTest::newRow("heading wraps the selection")
        << "a[b]c" << QStringList{"heading:3"} << "a<h3>[b]</h3>c" << false;
    // Choosing the same level again closes and reopens it. The closing tag needs the level that
    // was opened, so OpenTags has to carry it between the calls.
    QTest::newRow("closing uses the level it opened")
        << "|" << QStringList{"heading:2", "heading:2", "heading:0"} << "<h2></h2><h2></h2>|" << false;
}

void TestHtmlEditing::formatLists()
{
    QFETCH(QString, before);
    QFETCH(QStringList, choices);
    QFETCH(QString, after);
    QFETCH(bool, openAfter);
    OpenTags tags;
    Body b = marked(before);
    // The flag checked at the end is that of the last size or heading choice. Rows with only fonts
    // keep this starting value.
    OpenTags::Tag tag = OpenTags::FontFace;
    for (const QString& choice : choices) {
        // Takes everything after the first colon. "select" has no colon and gives an empty value,
        // which its branch does not use.
        const QString value = choice.section(':', 1);
        if (choice == "select") {
            // Types "x" and selects it.
            b = htmledit::insertText(b, "x");
            // insertText leaves the caret behind the typed "x", so one step back and a length of 1
            // select it.
            b.start -= 1;
            b.length = 1;
        } else if (choice.startsWith("font:")) {
            b = htmledit::chooseFont(b, value, tags);
        } else if (choice.startsWith("size:")) {
            tag = OpenTags::FontSize;
            b = htmledit::chooseFontSize(b, value, tags);
        } else {
            tag = OpenTags::Heading;
            b = htmledit::chooseHeading(b, value.toInt(), tags);
        }
    }
    QCOMPARE(shown(b), after);
    QCOMPARE(tags.isOpen(tag), openAfter);
}

void TestHtmlEditing::fontSizes_data()
{
    // The rows fit the listed size minus 6, held between 1 and 7: "8" gives 2, "13" gives 7, and
    // "14" would give 8 but stays at 7. Text that is no number ends at the lower limit.
    QTest::addColumn<QString>("listText");
    QTest::addColumn<int>("size");
    QTest::newRow("8") << "8" << 2;
    QTest::newRow("9") << "9" << 3;
    QTest::newRow("12") << "12" << 6;
    QTest::newRow("13") << "13" << 7;
    QTest::newRow("14 stays within HTML's sizes") << "14" << 7;
    QTest::newRow("7") << "7" << 1;
    QTest::newRow("typed 40") << "40" << 7;
    QTest::newRow("not a number") << "big" << 1;
}

void TestHtmlEditing::fontSizes()
{
    QFETCH(QString, listText);
    QFETCH(int, size);
    QCOMPARE(htmledit::htmlFontSize(listText), size);
}

void TestHtmlEditing::fontColor_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("openBefore");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("openAfter");
    QTest::newRow("opens") << "a|b" << false << "a<font color=\"#ff0000\">|b" << true;
    // The closing tag carries no colour, so when the flag is set the given colour is not written
    // at all.
    QTest::newRow("closes when open") << "a|b" << true << "a</font>|b" << false;
    QTest::newRow("wraps the selection") << "[ab]" << false << "<font color=\"#ff0000\">[ab]</font>" << false;
}

void TestHtmlEditing::fontColor()
{
    QFETCH(QString, before);
    QFETCH(bool, openBefore);
    QFETCH(QString, after);
    QFETCH(bool, openAfter);
    OpenTags tags;
    tags.setOpen(OpenTags::FontColor, openBefore);
    QCOMPARE(shown(htmledit::applyFontColor(marked(before), "#ff0000", tags)), after);
    QCOMPARE(tags.isOpen(OpenTags::FontColor), openAfter);
}

void TestHtmlEditing::keys_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("isHtml");
    QTest::addColumn<bool>("listMode");
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("after");
    // In HTML the break is visible only through "<br>"; the CR LF behind it keeps the source
    // readable and counts as two positions for the caret.
    QTest::newRow("html") << "ab|cd" << true << false << 1 << "ab<br>\r\n|cd";
    QTest::newRow("html replaces the selection") << "a[bc]d" << true << false << 1 << "a<br>\r\n|d";
    // In list mode Enter ends the current item and starts the next one with the stored style, so
    // no "<br>" is written.
    QTest::newRow("list mode, circle") << "<li type=\"circle\">x|" << true << true << 2
                                       << "<li type=\"circle\">x</li>\r\n<li type=\"circle\">|";
    QTest::newRow("list mode, square") << "x|" << true << true << 3 << "x</li>\r\n<li type=\"square\">|";
    QTest::newRow("list mode, no stored style")
        << "x|" << true << true << 0 << "x</li>\r\n<li type=\"disc\">|";
    QTest::newRow("plain text") << "ab|cd" << false << false << 1 << "ab\r\n|cd";
    // Plain text wins over the list flag: no tags may reach a text body, even if the flag is still
    // set.
    QTest::newRow("plain text ignores list mode") << "ab|" << false << true << 2 << "ab\r\n|";
}

void TestHtmlEditing::keys()
{
    QFETCH(QString, before);
    QFETCH(bool, isHtml);
    QFETCH(bool, listMode);
    QFETCH(int, style);
    QFETCH(QString, after);
    OpenTags tags;
    // List mode is nothing more than the open flag of the list item, the same one that cmdList
    // flips.
    tags.setOpen(OpenTags::ListItem, listMode);
    QCOMPARE(shown(htmledit::pressEnter(marked(before), isHtml, tags, style)), after);
    // List mode lasts until the list command closes the item.
    QCOMPARE(tags.isOpen(OpenTags::ListItem), listMode);

    // Tab types a tab, in place of the selection, whatever the mode.
    QCOMPARE(shown(htmledit::insertText(marked("a[bc]d"), "\t")), QString("a\t|d"));
}

void TestHtmlEditing::links_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("isWebLink");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("after");
    // The outer brackets in the expected text are the selection marks of shown(), not part of the
    // link. The placeholder, with its blanks, is selected so that typing replaces it.
    QTest::newRow("web link without selection")
        << "ab|cd" << true << "http://example.org"
        << "ab<a href=\"http://example.org\">[ INSERT TEXT OF LINK HERE ]</a>cd";
    QTest::newRow("web link around the selection")
        << "see [our shop] now" << true << "http://shop.example.org/?a=1&b=2"
        << "see <a href=\"http://shop.example.org/?a=1&b=2\">[our shop]</a> now";
    QTest::newRow("mail link around the selection") << "[a]" << false << "b"
                                                    << "<a href=\"mailto:b\">[a]</a>";
    QTest::newRow("mail link without selection")
        << "|" << false << "sales@example.org"
        << "<a href=\"mailto:sales@example.org\">[ INSERT TEXT OF LINK HERE ]</a>";
    // An empty answer means that the user cancelled, so the body and its selection stay as they
    // were.
    QTest::newRow("cancelled") << "a[b]c" << true << ""
                               << "a[b]c";
    // Each quote of the answer becomes "&quot;", so the rest of it stays inside the href value.
    // The "&" in the shop address above is left as typed.
    QTest::newRow("a quote cannot end the attribute")
        << "[x]" << true << "http://e.org/\" onclick=\"alert(1)"
        << "<a href=\"http://e.org/&quot; onclick=&quot;alert(1)\">[x]</a>";
    QTest::newRow("selection across lines") << "a[b\r\nc]d" << true << "U"
                                            << "a<a href=\"U\">[b\r\nc]</a>d";
}

void TestHtmlEditing::links()
{
    QFETCH(QString, before);
    QFETCH(bool, isWebLink);
    QFETCH(QString, answer);
    QFETCH(QString, after);
    QCOMPARE(shown(htmledit::insertLink(marked(before), isWebLink, answer, " INSERT TEXT OF LINK HERE ")),
             after);
}

void TestHtmlEditing::proposedLinkAnswer_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("isWebLink");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("web, selection") << "go to [www.example.org] now" << true << "http://www.example.org";
    QTest::newRow("web, caret") << "ab|" << true << "http://";
    QTest::newRow("mail, selection") << "[sales@example.org]" << false << "sales@example.org";
    QTest::newRow("mail, caret") << "ab|" << false << "";
}

void TestHtmlEditing::proposedLinkAnswer()
{
    QFETCH(QString, body);
    QFETCH(bool, isWebLink);
    QFETCH(QString, proposed);
    QCOMPARE(htmledit::proposedLinkAnswer(marked(body), isWebLink), proposed);
}

void TestHtmlEditing::bodyColorChange_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("the template's body") << " <body bgcolor=\"#ffffff\">\r\n|\r\n</body>"
                                         << " <body bgcolor=\"#ff0000\">\r\n|\r\n</body>";
    QTest::newRow("capitals, another attribute with the same value")
        << "<BODY TEXT=\"#ffffff\" BGCOLOR=\"#ffffff\">[x]</BODY>"
        << "<BODY TEXT=\"#ffffff\" BGCOLOR=\"#ff0000\">[x]</BODY>";
    QTest::newRow("bgcolor first, more attributes behind")
        << "<body bgcolor=\"#ffffff\" link=\"#ffffff\" onload=\"go()\">x|"
        << "<body bgcolor=\"#ff0000\" link=\"#ffffff\" onload=\"go()\">x|";
    // The new value is written in double quotes whatever the old one had. Going from #ffffff to
    // "#ff0000" adds two characters, and the caret behind the tag must move by the same two.
    QTest::newRow("unquoted value") << "<body bgcolor=#ffffff text=black>|"
                                    << "<body bgcolor=\"#ff0000\" text=black>|";
    QTest::newRow("single quotes, blanks around =") << "<body bgcolor = 'white'>|"
                                                    << "<body bgcolor = \"#ff0000\">|";
    QTest::newRow("the value in the text stays") << "<body bgcolor=\"#ffffff\">#ffffff|"
                                                 << "<body bgcolor=\"#ff0000\">#ffffff|";
    // The search stops at the first body tag, so a second one keeps its colour.
    QTest::newRow("only the first body tag")
        << "<body bgcolor=\"#ffffff\">a</body><body bgcolor=\"#ffffff\">|"
        << "<body bgcolor=\"#ff0000\">a</body><body bgcolor=\"#ffffff\">|";
    // The tag does not end at a ">" inside a quoted value, or the bgcolor behind it would be
    // missed and a second one added.
    QTest::newRow("a > inside a value") << "<body onload=\"a>b\" bgcolor=\"#fff\">|"
                                        << "<body onload=\"a>b\" bgcolor=\"#ff0000\">|";
    // A missing attribute is inserted right behind the tag name with a blank on both sides. A
    // blank already there remains, which gives the two blanks in the next row.
    QTest::newRow("a body without bgcolor") << "<body>|"
                                            << "<body bgcolor=\"#ff0000\" >|";
    QTest::newRow("a body with other attributes only") << "<Body text=\"#000000\">[a]"
                                                       << "<Body bgcolor=\"#ff0000\"  text=\"#000000\">[a]";
    // The attribute name has to match as a whole, so the end of "data-bgcolor" does not count.
    QTest::newRow("a similar attribute is not bgcolor")
        << "<body data-bgcolor=\"#fff\">|"
        << "<body bgcolor=\"#ff0000\"  data-bgcolor=\"#fff\">|";
    // Without a body tag a new one is put at the very start of the text, and the selection moves
    // along with the text it covers.
    QTest::newRow("no body tag") << "<p>[hi]</p>"
                                 << "<body bgcolor=\"#ff0000\"><p>[hi]</p>";
    QTest::newRow("a longer tag name is no body") << "<bodyguard x>|"
                                                  << "<body bgcolor=\"#ff0000\"><bodyguard x>|";
    // A tag without its ">" is not accepted as a body tag, so the text is treated as having none.
    QTest::newRow("an unclosed body tag") << "<body bgcolor=\"#fff\"|"
                                          << "<body bgcolor=\"#ff0000\"><body bgcolor=\"#fff\"|";
    QTest::newRow("empty text") << "|"
                                << "<body bgcolor=\"#ff0000\">|";
}

void TestHtmlEditing::bodyColorChange()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QCOMPARE(shown(htmledit::applyBodyColor(marked(before), "#ff0000")), after);
}

void TestHtmlEditing::bodyColorRead_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("color");
    QTest::newRow("template") << "<html>\r\n <body bgcolor=\"#ffffff\">\r\n</body>"
                              << "#ffffff";
    // Reading accepts any letter case and single quotes, and returns the value without its quotes.
    QTest::newRow("capitals and more attributes") << "<BODY TEXT=red BGCOLOR='#123456' LINK=blue>"
                                                  << "#123456";
    // White is the answer when there is no colour to read, whether the attribute or the whole body
    // tag is missing.
    QTest::newRow("no bgcolor") << "<body text=\"#000000\">"
                                << "#ffffff";
    QTest::newRow("no body") << "<p>x</p>"
                             << "#ffffff";
}

void TestHtmlEditing::bodyColorRead()
{
    QFETCH(QString, text);
    QFETCH(QString, color);
    QCOMPARE(htmledit::bodyColor(text), color);
}

void TestHtmlEditing::pictures_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("after");
    // The picture does not replace the selection: "xy" stays, the tag goes behind it, and the
    // caret ends up behind the tag with nothing selected.
    QTest::newRow("behind the selection") << "a[xy]b"
                                          << "/srv/pics/logo.gif"
                                          << "axy<img src=\"/srv/pics/logo.gif\">|b";
    QTest::newRow("at the caret") << "a|b"
                                  << "/srv/pics/logo.gif"
                                  << "a<img src=\"/srv/pics/logo.gif\">|b";
    // A quote in the file name would end the src value, so it is written as "&quot;", as in links.
    QTest::newRow("a quote in the path") << "|"
                                         << "/tmp/say \"hi\".png"
                                         << "<img src=\"/tmp/say &quot;hi&quot;.png\">|";
    QTest::newRow("cancelled") << "a[xy]b"
                               << ""
                               << "a[xy]b";
}

void TestHtmlEditing::pictures()
{
    QFETCH(QString, before);
    QFETCH(QString, file);
    QFETCH(QString, after);
    QCOMPARE(shown(htmledit::insertPicture(marked(before), file)), after);
}

// Runs the tests without creating an application object, which is enough for functions that only
// work on strings and flags.
QTEST_APPLESS_MAIN(TestHtmlEditing)
#include "test_HtmlEditing.moc"
