/*
 * Exercises a search object that finds and replaces text in a message body, stepping up or down,
 * with or without regard to case. The object keeps its position between calls, so the tests play
 * whole series of steps on one instance and compare the list of outcomes. A miss ends a pass, and
 * the next step begins again from the end where the direction starts. The single replace step
 * reports what to select while the caller edits the body and hands it back; replacing all returns
 * the new text in one call.
 */
#include "document/BodySearch.h"

#include <QTest>

using namespace lw;

using Direction = BodySearch::Direction;
// Lets a Direction travel through the QVariant cells of a test table. The macro has to stand
// outside any namespace and before the first use of the type as a column.
Q_DECLARE_METATYPE(BodySearch::Direction)

namespace {

// A body of 40,000 characters with one match close to its end.
const QString kLongBody =
    QString(39990, QLatin1Char('x')) + QStringLiteral("needle") + QString(4, QLatin1Char('x'));

// Builds a search ready for its first step. The body's size is passed along because an Up search
// has to begin at the body's end; the body itself is not kept by this helper.
BodySearch searchFor(const QString& text, const QString& replacement, Direction direction, bool caseSensitive,
                     const QString& body)
{
    BodySearch search;
    search.setSearchText(text);
    search.setReplacement(replacement);
    search.restart(direction, body.size());
    // This also takes the size, because changing the case option starts the search afresh. It
    // keeps the direction set one line earlier.
    search.setCaseSensitive(caseSensitive, body.size());
    return search;
}

} // namespace

class TestBodySearch : public QObject
{
    Q_OBJECT

private slots:
    void findSteps_data();
    void findSteps();
    void emptySearchTextFindsNothing();
    void optionChangesStartAfresh();
    void replacePresses_data();
    void replacePresses();
    void replaceAll_data();
    void replaceAll();
};

void TestBodySearch::findSteps_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<bool>("caseSensitive");
    // Start of each successive match; -1 is a miss. The step after a miss starts afresh.
    QTest::addColumn<QList<int>>("starts");

    // After the miss the fourth step finds 0 again, which shows that a miss rewinds the search and
    // does not leave it stuck at the end.
    QTest::newRow("down, then a miss, then from the top again")
        << "abc abc" << "abc" << Direction::Down << false << QList<int>{0, 4, -1, 0};
    QTest::newRow("up, then a miss, then from the end again")
        << "abc abc" << "abc" << Direction::Up << false << QList<int>{4, 0, -1, 4};
    // Going up, the next match has to end where the last one began: after the match at 2, the one
    // covering 0 and 1 still counts.
    QTest::newRow("up, matches side by side")
        << "abab" << "ab" << Direction::Up << false << QList<int>{2, 0, -1};
    // The search resumes behind the match, at 2 and not at 1, so the overlapping match at 1 is not
    // reported.
    QTest::newRow("down, overlapping text")
        << "aaaa" << "aa" << Direction::Down << false << QList<int>{0, 2, -1};
    // Counted from the end: the first match covers 3 and 4, the next covers 1 and 2, and the
    // single letter left at 0 is too short. Going down would give 0 and 2 instead.
    QTest::newRow("up, overlapping text")
        << "aaaaa" << "aa" << Direction::Up << false << QList<int>{3, 1, -1};
    QTest::newRow("case ignored") << "xABCx" << "abc" << Direction::Down << false << QList<int>{1, -1};
    QTest::newRow("case honoured") << "xABCx abc" << "abc" << Direction::Down << true << QList<int>{6, -1};
    QTest::newRow("case honoured, up") << "abc ABC" << "ABC" << Direction::Up << true << QList<int>{4, -1};
    // Ignoring case has to work beyond ASCII: É and é are taken as the same letter in both
    // matches.
    QTest::newRow("non-ASCII letters, case ignored") << "Été été" << "ÉTÉ" << Direction::Up << false
                                                     << QList<int>{4, 0, -1};
    QTest::newRow("no match at all") << "abc" << "abd" << Direction::Down << false << QList<int>{-1, -1};
    QTest::newRow("search text longer than the body")
        << "ab" << "abc" << Direction::Up << false << QList<int>{-1};
    // Positions count the body's own characters, CR and LF each as one: a, CR, LF put the first b
    // at 3, and b, CR, LF put the second at 6.
    QTest::newRow("line ends count as two")
        << "a\r\nb\r\nb" << "b" << Direction::Down << false << QList<int>{3, 6, -1};
    // The 39,990 filler letters put the match at 39990, a position beyond the range of a signed
    // 16-bit number.
    QTest::newRow("long body, down")
        << kLongBody << "needle" << Direction::Down << false << QList<int>{39990, -1};
    QTest::newRow("long body, up")
        << kLongBody << "NEEDLE" << Direction::Up << false << QList<int>{39990, -1};
}

void TestBodySearch::findSteps()
{
    QFETCH(QString, body);
    QFETCH(QString, text);
    QFETCH(Direction, direction);
    QFETCH(bool, caseSensitive);
    QFETCH(QList<int>, starts);

    BodySearch search = searchFor(text, QString(), direction, caseSensitive, body);
    QList<int> found;
    // One search object serves all steps, so each result depends on the position left by the step
    // before. The number of expected starts decides how many steps are taken.
    for (int i = 0; i < starts.size(); ++i) {
        const BodySearch::Range match = search.findNext(body);
        found << int(match.start);
        if (match.isValid())
            QCOMPARE(match.length, text.size());
        else
            QCOMPARE(match.length, 0);
    }
    QCOMPARE(found, starts);
}

void TestBodySearch::emptySearchTextFindsNothing()
{
    BodySearch search = searchFor(QString(), "x", Direction::Down, false, "abc");
    QVERIFY(!search.findNext("abc").isValid());
    QCOMPARE(search.position(), qsizetype(0));
    // Position 1 with length 0 is a bare caret inside the text. With nothing to look for, the step
    // reports Nothing, which is distinct from the NotFound of a real search that fails.
    const BodySearch::ReplaceStep step = search.replaceSelection("abc", 1, 0);
    QCOMPARE(step.kind, BodySearch::ReplaceStep::Kind::Nothing);
    // An empty selection equals an empty search text letter for letter, yet it must not count as a
    // match, or there would be something to replace at any caret.
    QVERIFY(!search.isMatch(QString()));
}

void TestBodySearch::optionChangesStartAfresh()
{
    const QString body = "abc abc abc";
    BodySearch search = searchFor("abc", QString(), Direction::Down, false, body);
    QCOMPARE(search.findNext(body).start, 0);
    QCOMPARE(search.findNext(body).start, 4);
    // Without the fresh start the next match would be the third one, at 8; the step below expects
    // 0.
    search.setCaseSensitive(true, body.size());
    QCOMPARE(search.findNext(body).start, 0);
    search.restart(Direction::Up, body.size());
    QCOMPARE(search.findNext(body).start, 8);
    // Changing the option must not turn the search round: it stays Up and starts from the end
    // again, so 8 is found a second time and not 4.
    search.setCaseSensitive(false, body.size());
    QCOMPARE(search.direction(), Direction::Up);
    QCOMPARE(search.findNext(body).start, 8);
}

void TestBodySearch::replacePresses_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionLength");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<bool>("caseSensitive");
    // What each press of Replace did: "found N", "replaced N" (the inserted text's start) or
    // "missed"; then the body after the last press.
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<QString>("result");

    // A replacement takes two presses, one to select the match and one to replace it. The first
    // replacement shortens the body to "x abc", which moves the second match from 4 to 2.
    QTest::newRow("find, replace, find, replace, miss")
        << "abc abc" << 0 << 0 << "abc" << "x" << Direction::Down << false
        << QStringList{"found 0", "replaced 0", "found 2", "replaced 2", "missed"} << "x x";
    // After the first replacement the body is "xabc" and the next match starts at 1. Going on from
    // the old match's end, 3, would jump over it.
    QTest::newRow("a shorter replacement skips nothing")
        << "abcabc" << 0 << 0 << "abc" << "x" << Direction::Down << false
        << QStringList{"found 0", "replaced 0", "found 1", "replaced 1", "missed"} << "xx";
    // The body becomes "abab ab" and the search goes on behind the inserted text, at 4, so the
    // next match is at 5 and the new letters are left alone.
    QTest::newRow("a replacement holding the search text is not found again")
        << "ab ab" << 0 << 0 << "ab" << "abab" << Direction::Down << false
        << QStringList{"found 0", "replaced 0", "found 5", "replaced 5", "missed"} << "abab abab";
    // Going up, the search continues before the inserted text, so the "ab" within "xabx" at 3 is
    // passed over and 0 comes next.
    QTest::newRow("up, with a replacement holding the search text")
        << "ab ab" << 0 << 0 << "ab" << "xabx" << Direction::Up << false
        << QStringList{"found 3", "replaced 3", "found 0", "replaced 0", "missed"} << "xabx xabx";
    // The selection is tested before any search, so the first press replaces. The search then goes
    // on downwards from there, misses, and comes round to the match at 0 on the third press.
    QTest::newRow("a selected match is replaced at once")
        << "abc abc" << 4 << 3 << "abc" << "x" << Direction::Down << false
        << QStringList{"replaced 4", "missed", "found 0", "replaced 0"} << "x x";
    QTest::newRow("a selection in another case, case ignored")
        << "ABC abc" << 0 << 3 << "abc" << "x" << Direction::Down << false
        << QStringList{"replaced 0"} << "x abc";
    // "ABC" is selected but does not match exactly, so the first press searches and does not
    // replace.
    QTest::newRow("a selection in another case, case honoured")
        << "ABC abc" << 0 << 3 << "abc" << "x" << Direction::Down << true
        << QStringList{"found 4", "replaced 4", "missed"} << "ABC x";
    // The inserted text is empty, so the selection left behind has length 0 and cannot match; the
    // third press therefore searches again and finds 1 in " abc".
    QTest::newRow("replacing by nothing") << "abc abc" << 0 << 0 << "abc" << "" << Direction::Down << false
                                          << QStringList{"found 0", "replaced 0", "found 1", "replaced 1"}
                                          << " ";
    QTest::newRow("long body") << kLongBody << 0 << 0 << "needle" << "pin" << Direction::Down << false
                               << QStringList{"found 39990", "replaced 39990", "missed"}
                               << QString(39990, 'x') + "pin" + QString(4, 'x');
}

void TestBodySearch::replacePresses()
{
    QFETCH(QString, body);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionLength);
    QFETCH(QString, text);
    QFETCH(QString, replacement);
    QFETCH(Direction, direction);
    QFETCH(bool, caseSensitive);
    QFETCH(QStringList, presses);
    QFETCH(QString, result);

    using Kind = BodySearch::ReplaceStep::Kind;
    BodySearch search = searchFor(text, replacement, direction, caseSensitive, body);
    // Stands in for the editor's selection: each press gets the selection that the press before it
    // asked for.
    BodySearch::Range selection{selectionStart, selectionLength};
    QStringList done;
    for (int i = 0; i < presses.size(); ++i) {
        const BodySearch::ReplaceStep step = search.replaceSelection(body, selection.start, selection.length);
        switch (step.kind) {
        case Kind::Found:
            done << QStringLiteral("found %1").arg(step.selection.start);
            QCOMPARE(step.selection.length, text.size());
            selection = step.selection;
            break;
        case Kind::Replaced:
            done << QStringLiteral("replaced %1").arg(step.selection.start);
            // The reported range begins where the old selection began but has the replacement's
            // length. The check and the edit below both need the old selection, so it is
            // overwritten last.
            QCOMPARE(step.selection, (BodySearch::Range{selection.start, replacement.size()}));
            body.replace(selection.start, selection.length, search.replacement());
            selection = step.selection;
            break;
        case Kind::NotFound:
            done << QStringLiteral("missed");
            // Dropping the selection makes the next press search and not test an old range.
            selection = {0, 0};
            break;
        case Kind::Nothing:
            done << QStringLiteral("nothing");
            break;
        }
    }
    QCOMPARE(done, presses);
    QCOMPARE(body, result);
}

void TestBodySearch::replaceAll_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QString>("result");

    QTest::newRow("case ignored") << "a A bab" << "a" << "b" << false << "b b bbb";
    QTest::newRow("case honoured") << "a A bab" << "a" << "b" << true << "b A bbb";
    QTest::newRow("empty search text") << "abc" << "" << "x" << false << "abc";
    QTest::newRow("replaced by nothing") << "abc abc" << "abc" << "" << false << " ";
    // The inserted text is not scanned again; otherwise the "ab" inside "xaby" would be replaced
    // without end.
    QTest::newRow("replacement holding the search text") << "ab-ab" << "ab" << "xaby" << false << "xaby-xaby";
    QTest::newRow("no match") << "abc" << "z" << "x" << false << "abc";
    QTest::newRow("long body") << kLongBody << "NEEDLE" << "pin" << false
                               << QString(39990, 'x') + "pin" + QString(4, 'x');
}

void TestBodySearch::replaceAll()
{
    QFETCH(QString, body);
    QFETCH(QString, text);
    QFETCH(QString, replacement);
    QFETCH(bool, caseSensitive);
    QFETCH(QString, result);

    // Direction and position play no part: an Up search half-way through replaces all the same.
    BodySearch search = searchFor(text, replacement, Direction::Up, caseSensitive, body);
    search.findNext(body);
    QCOMPARE(search.replaceAll(body), result);
}

QTEST_APPLESS_MAIN(TestBodySearch)
#include "test_BodySearch.moc"
