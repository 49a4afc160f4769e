/*
 * Checks the conversion between a message body, whose lines end in CR LF, and the editor's text,
 * where a break is a single LF. Positions therefore differ by one for each break that lies before
 * them, and are tested in both directions. The last test edits body text directly and checks both
 * the new text and the caret.
 */
#include "document/BodyText.h"

#include <QTest>

using namespace lw;

class TestBodyText : public QObject
{
    Q_OBJECT

private slots:
    void positions_data();
    void positions();
    void lineEndsRoundTrip();
    void replaceSelection_data();
    void replaceSelection();
};

void TestBodyText::positions_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<int>("editorPosition");
    QTest::addColumn<int>("bodyPosition");
    QTest::newRow("start") << "ab\ncd" << 0 << 0;
    QTest::newRow("before break") << "ab\ncd" << 2 << 2;
    QTest::newRow("after break") << "ab\ncd" << 3 << 4;
    QTest::newRow("end") << "ab\ncd" << 5 << 6;
    // Both breaks lie before b, so editor position 3 becomes 3 + 2 = 5 in the body.
    QTest::newRow("two breaks") << "a\n\nb" << 3 << 5;
    QTest::newRow("non-ASCII counts one") << "é\nü" << 3 << 4;
}

void TestBodyText::positions()
{
    QFETCH(QString, editor);
    QFETCH(int, editorPosition);
    QFETCH(int, bodyPosition);
    QCOMPARE(bodytext::toBodyPosition(editor, editorPosition), bodyPosition);
    QCOMPARE(bodytext::toEditorPosition(editor, bodyPosition), editorPosition);
}

void TestBodyText::lineEndsRoundTrip()
{
    const QString body = "<html>\r\n\r\n</html>";
    QCOMPARE(bodytext::toEditor(body), QString("<html>\n\n</html>"));
    QCOMPARE(bodytext::fromEditor(bodytext::toEditor(body)), body);
    // Between the CR and the LF of a break is the end of that line.
    QCOMPARE(bodytext::toEditorPosition("ab\ncd", 3), 2);
}

void TestBodyText::replaceSelection_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::newRow("insert at caret") << 4 << 0 << "ab\r\n[X]cd" << 7;
    // Four characters from 1 are b, CR, LF and c, so the break goes with them. The caret lands
    // behind the inserted text: 1 + 3 = 4.
    QTest::newRow("replace across the break") << 1 << 4 << "a[X]d" << 4;
    // The length is cut to what is left, the single d, which puts the caret at 5 + 3 = 8.
    QTest::newRow("selection past the end") << 5 << 99 << "ab\r\nc[X]" << 8;
    // A start before the text counts as 0, so the caret ends at 3.
    QTest::newRow("negative start") << -3 << 0 << "[X]ab\r\ncd" << 3;
}

void TestBodyText::replaceSelection()
{
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, text);
    QFETCH(int, caret);
    const auto edit = bodytext::replaceSelection("ab\r\ncd", start, length, "[X]");
    QCOMPARE(edit.text, text);
    QCOMPARE(edit.caret, caret);
}

QTEST_APPLESS_MAIN(TestBodyText)
#include "test_BodyText.moc"
