/*
 * Pins the text a link style sheet is written as and where it lands in an HTML mail. Lists stored
 * as semicolon-separated text become a LinkStates value, styleBlock() turns that value into a CSS
 * block, and withStyleBlock() puts the finished block into the head of a page. The helpers build
 * the expected pages from the same few line lists, so a change in the block's wording is made in
 * one place. Comparisons are on whole strings, which makes blanks, blank lines and letter case
 * part of what is checked.
 */
#include "htmltools/LinkStyleSheet.h"

#include "document/MailTemplate.h"
#include "text/TextTable.h"

#include <QtTest>

// QTest::addColumn and QFETCH carry values through QVariant, which needs the type registered. The
// macro has to stand at global scope, ahead of its first use.
Q_DECLARE_METATYPE(lw::linkstyle::LinkStates)

using namespace lw;
using namespace lw::linkstyle;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Puts line ends between the entries and none after the last, so a text that continues needs its
// own kCrLf. An empty entry becomes a blank line.
QString lines(const QStringList& list)
{
    return list.join(kCrLf);
}

// Four rules come from three states: a:active has no entry of its own and repeats the values of
// a:link.
const QStringList kDefaultBlock{
    "  <style info=\"ForLink\">",
    "        a:link{text-decoration:underline;text-transform:none;color:blue}",
    "        a:visited{text-decoration:underline;text-transform:none;color:#d02090}",
    "        a:active{text-decoration:underline;text-transform:none;color:blue}",
    "        a:hover{text-decoration:underline;text-transform:none;color:red}",
    "  </style>",
};

// Overline, uppercase and lime while hovered; line-through, capitalised, grey once visited.
LinkStates changedStates()
{
    // Positions in each list are link, visited, hover. Decoration {"0", "3", "2"} thus gives none
    // for a:link and a:active, line-through for a:visited and overline for a:hover.
    LinkStates s = defaultStates();
    s.decoration = {"0", "3", "2"};
    s.transform = {"0", "1", "2"};
    s.color = {"#000080", "gray", "lime"};
    return s;
}

const QStringList kChangedBlock{
    "  <style info=\"ForLink\">",
    "        a:link{text-decoration:none;text-transform:none;color:#000080}",
    "        a:visited{text-decoration:line-through;text-transform:capitalize;color:gray}",
    "        a:active{text-decoration:none;text-transform:none;color:#000080}",
    "        a:hover{text-decoration:overline;text-transform:uppercase;color:lime}",
    "  </style>",
};

// The new document's page with `inHead` right after its head tag.
QString templateWith(const QStringList& inHead)
{
    QStringList page{"<html>", "<!--Start Of Header-->", " <head>"};
    page += inHead;
    // The empty first entry is the blank line that inserting a block leaves between the end marker
    // and whatever followed the head tag.
    page += QStringList{
        "",
        "     <META NAME=\"GENERATOR\" CONTENT=\"Tavin - Letterwind\">",
        " </head>",
        "<!--End Of Header-->",
        "<!--Start of text-->",
        " <body bgcolor=\"#ffffff\">",
        "",
        "",
        "</body>",
        "<!--End of text-->",
        "</html>",
    };
    return lines(page);
}

QStringList marked(const QStringList& block, const QString& indent = QString())
{
    // Wraps a block in the two comments that go with it on insertion. Entry 0 is the opening
    // comment, so l[1] is the style tag's line, the one line that `indent` shifts. A block must
    // have at least one line for that index to exist.
    QStringList l{"  <!--Style of link-->"};
    l += block;
    l[1] = indent + l[1];
    l += "  <!--End style of link-->";
    return l;
}

} // namespace

class TestLinkStyleSheet : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before the first data function, so the language is fixed before a page or
    // preview is built. The expected texts, such as "Hypertext Link", are the English ones.
    void initTestCase() { text::setCurrentLanguage(text::Language::English); }

    void cssValues_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("decoration");
        QTest::addColumn<QString>("transform");
        QTest::newRow("0") << "0" << "none" << "none";
        QTest::newRow("1") << "1" << "underline" << "capitalize";
        QTest::newRow("2") << "2" << "overline" << "uppercase";
        QTest::newRow("3") << "3" << "line-through" << "lowercase";
        QTest::newRow("past the list") << "4" << "" << "";
        QTest::newRow("negative") << "-1" << "" << "";
        // The index is compared as text: " 1" gives nothing, although a conversion that skips
        // blanks, like QString::toInt, would read it as 1.
        QTest::newRow("blank in front") << " 1" << "" << "";
        QTest::newRow("empty") << "" << "" << "";
    }
    void cssValues()
    {
        QFETCH(QString, index);
        QFETCH(QString, decoration);
        QCOMPARE(cssDecoration(index), decoration);
        QFETCH(QString, transform);
        QCOMPARE(cssTransform(index), transform);
    }

    void storedLists_data()
    {
        QTest::addColumn<QString>("decorations");
        QTest::addColumn<QString>("transforms");
        QTest::addColumn<QString>("colors");
        QTest::addColumn<QStringList>("expected"); // decoration, transform and colour lists
        // With nothing stored the defaults come back: underline for the three states, no
        // transform, and blue, #d02090 and red.
        QTest::newRow("nothing stored") << "" << "" << "" << QStringList{"1;1;1", "0;0;0", "blue;#d02090;red"};
        QTest::newRow("as applied") << "0;3;2" << "0;1;2" << "#000080;gray;lime"
                                    << QStringList{"0;3;2", "0;1;2", "#000080;gray;lime"};
        // Each list is completed on its own and by position. "black" replaces the link colour
        // only, and the defaults #d02090 and red fill the visited and hover places.
        QTest::newRow("short lists completed") << "2" << "3;3" << "black"
                                               << QStringList{"2;1;1", "3;3;0", "black;#d02090;red"};
        // Entries past the third are dropped, so "0;0;0;3" loses its 3 and the result again has
        // one entry per state.
        QTest::newRow("long lists cut") << "0;0;0;3" << "1;1;1;1" << "a;b;c;d"
                                        << QStringList{"0;0;0", "1;1;1", "a;b;c"};
    }
    void storedLists()
    {
        QFETCH(QStringList, expected);
        QFETCH(QString, decorations);
        QFETCH(QString, transforms);
        QFETCH(QString, colors);
        const LinkStates s = statesFromLists(decorations, transforms,
                                             colors);
        // The extra parentheses keep the macro from splitting its arguments at the commas inside
        // the braces.
        QCOMPARE((QStringList{decorationList(s), transformList(s), colorList(s)}), expected);
    }

    void colourWithSemicolonIsNotStorable_data()
    {
        QTest::addColumn<QString>("color");
        QTest::addColumn<bool>("storable");
        QTest::newRow("keyword") << "red" << true;
        QTest::newRow("code") << "#d02090" << true;
        // The semicolon separates entries in the stored list. A link colour "red;blue" followed by
        // "#d02090" and "red" would be stored as four entries and read back as red, blue, #d02090,
        // pushing the other states out of place.
        QTest::newRow("semicolon") << "red;blue" << false;
        QTest::newRow("trailing semicolon") << "#ff0000;" << false;
    }
    void colourWithSemicolonIsNotStorable()
    {
        QFETCH(QString, color);
        QFETCH(bool, storable);
        QCOMPARE(isStorableColor(color), storable);
    }

    void styleBlockLines_data()
    {
        QTest::addColumn<LinkStates>("states");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("defaults") << defaultStates() << kDefaultBlock;
        QTest::newRow("changed") << changedStates() << kChangedBlock;
        // An unknown index leaves the value empty but keeps the property name. Link's "7" shows up
        // twice, since a:active repeats a:link, while the hover transform "x" touches one rule.
        LinkStates odd = defaultStates();
        odd.decoration[0] = "7";
        odd.transform[2] = "x";
        QTest::newRow("index outside the lists")
            << odd
            << QStringList{"  <style info=\"ForLink\">",
                           "        a:link{text-decoration:;text-transform:none;color:blue}",
                           "        a:visited{text-decoration:underline;text-transform:none;color:#d02090}",
                           "        a:active{text-decoration:;text-transform:none;color:blue}",
                           "        a:hover{text-decoration:underline;text-transform:;color:red}",
                           "  </style>"};
    }
    void styleBlockLines()
    {
        QFETCH(LinkStates, states);
        QFETCH(QStringList, expected);
        QCOMPARE(styleBlock(states), lines(expected));
    }

    // Apply on the new document's page, once, twice, and on bodies whose head the block
    // cannot go into as it stands.
    void applyOnBody_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<LinkStates>("states");
        QTest::addColumn<QString>("expected");

        const QString page = newHtmlDocumentTemplate();
        QTest::newRow("first apply") << page << defaultStates() << templateWith(marked(kDefaultBlock));

        // The result expected from the first apply is the input of the second, so the rows
        // together describe a repeated apply without depending on each other's run.
        const QString once = templateWith(marked(kDefaultBlock));
        // Replacing starts at the old style tag itself. The two blanks in front of it stay and the
        // new block brings two of its own, hence the extra indent of two on that line.
        QTest::newRow("second apply") << once << changedStates() << templateWith(marked(kChangedBlock, "  "));

        QString shouting = once;
        // Tags must be found whatever their case. The old style element is replaced whole, so the
        // result has the new block's lower-case style tags, while the head tags keep their
        // capitals.
        shouting.replace("<style info=\"ForLink\">", "<STYLE INFO=\"FORLINK\">").replace("</style>", "</STYLE>");
        shouting.replace(" <head>", " <HEAD>").replace("</head>", "</HEAD>");
        QString shoutingExpected = templateWith(marked(kChangedBlock, "  "));
        shoutingExpected.replace(" <head>", " <HEAD>").replace("</head>", "</HEAD>");
        QTest::newRow("second apply, tags in capitals") << shouting << changedStates() << shoutingExpected;

        QString capitalHead = page;
        capitalHead.replace(" <head>", " <HEAD>").replace("</head>", "</Head>");
        QString capitalHeadExpected = templateWith(marked(kDefaultBlock));
        capitalHeadExpected.replace(" <head>", " <HEAD>").replace("</head>", "</Head>");
        QTest::newRow("first apply, head in capitals") << capitalHead << defaultStates() << capitalHeadExpected;

        // Expected when no usable head is found: a complete new head goes in front and the old
        // text follows unchanged. Here the opening comment is indented by one blank, not two, so
        // marked() cannot build this text.
        const QStringList header{
            "<html>",
            "<!--Start Of Header--> <head>",
            "     <META NAME=\"GENERATOR\" CONTENT=\"Tavin - Letterwind\">",
            " <!--Style of link-->",
        };
        const QStringList headerEnd{"  <!--End style of link-->", " </head>", "<!--End Of Header-->"};
        const QString bare = lines({"<p>Hello</p>", "<a href=\"x\">x</a>"});
        QTest::newRow("no head at all") << bare << defaultStates()
                                        << lines(header + kDefaultBlock + headerEnd) + kCrLf + bare;
        // The head tag is recognised only with a blank in front of it. This page therefore counts
        // as having no head and gets the new one placed before its own <html>.
        const QString headAtLineStart = lines({"<html>", "<head>", "<title>t</title>", "</head>", "</html>"});
        QTest::newRow("head tag without a blank in front")
            << headAtLineStart << defaultStates() << lines(header + kDefaultBlock + headerEnd) + kCrLf + headAtLineStart;
        // An opening tag alone is not enough: without </head> the page is treated like one that
        // has no head.
        const QString unclosed = lines({"<html>", " <head>", "<title>t</title>", "</html>"});
        QTest::newRow("head never closed")
            << unclosed << defaultStates() << lines(header + kDefaultBlock + headerEnd) + kCrLf + unclosed;

        // A second page pasted below the first (a quoted earlier mailing) holds text equal to
        // the head: only the document's own head takes the block.
        QTest::newRow("first apply, a copy of the head further down")
            << page + kCrLf + page << defaultStates() << templateWith(marked(kDefaultBlock)) + kCrLf + page;
        // The copy below already holds a link style block as well, and it must keep the default
        // colours while the upper block changes.
        QTest::newRow("second apply, a copy of the head further down")
            << once + kCrLf + once << changedStates() << templateWith(marked(kChangedBlock, "  ")) + kCrLf + once;
    }
    void applyOnBody()
    {
        QFETCH(QString, body);
        QFETCH(LinkStates, states);
        QFETCH(QString, expected);
        QCOMPARE(withStyleBlock(body, styleBlock(states)), expected);
    }

    void blockOutsideTheHeadIsLeftAlone()
    {
        // A style element of the same kind quoted in the body is not the head's block.
        const QString body = lines({"<html>", " <head>", " </head>", "<body>",
                                    "<style info=\"ForLink\">a{}</style>", "</body>", "</html>"});
        // The head has no style block yet, so this is an insertion, not a replacement. The quoted
        // element must still read a{} afterwards, which shows that the search for an old block
        // stops at </head>.
        const QString result = withStyleBlock(body, styleBlock(defaultStates()));
        QCOMPARE(result, lines(QStringList{"<html>", " <head>"} + marked(kDefaultBlock) +
                               QStringList{"", " </head>", "<body>", "<style info=\"ForLink\">a{}</style>",
                                           "</body>", "</html>"}));
    }

    void previewShowsTheStatesOnTheBackground()
    {
        const QString page = previewPage(changedStates(), "#c0c0c0");
        QVERIFY(page.endsWith("</html>\r\n"));
        // Drops the final line end, two characters long, before splitting; otherwise the list
        // would end with an empty entry and have 44 lines.
        const QStringList l = page.left(page.size() - 2).split(kCrLf);
        QCOMPARE(l.size(), 43);
        // Positions count from 0. The preview has a blank line after the style tag, so the six
        // lines are the tag, that blank and the four rules, which mid(1, 4) takes from the block
        // without its tags.
        QCOMPARE(l.mid(18, 6), (QStringList{"  <style info=\"ForLink\">", ""} + kChangedBlock.mid(1, 4)));
        QCOMPARE(l.at(31), "  <body bgcolor=\"#c0c0c0\" oncontextmenu=\"return BlockRightClick();\" "
                           "onload=\"NoScrolls();\">");
        QCOMPARE(l.at(36), "        <a href=\"#self\">Hypertext Link</a>");
        QCOMPARE(l.at(25), "  </style>");
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestLinkStyleSheet)
#include "test_LinkStyleSheet.moc"
