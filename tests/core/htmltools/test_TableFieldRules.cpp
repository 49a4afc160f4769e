/*
 * Checks the rules for texts typed into the number fields of a table form. check() takes a field,
 * its text and a locale, and returns nothing when the text is accepted, or a refusal holding a
 * message and the text to put back. The rows follow each field through its limits, since range,
 * message and reset text differ from field to field. A second test covers isIntegerText() alone,
 * where the locale decides how a number is read.
 */
#include "htmltools/TableFieldRules.h"

#include <QtTest>

using namespace lw::tablefields;

// Needed for the enum columns, as QtTest stores row values in QVariant. The aliases inside the
// test functions do not replace this registration at global scope.
Q_DECLARE_METATYPE(lw::tablefields::Field)
Q_DECLARE_METATYPE(lw::tablefields::Refusal::Message)

class TestTableFieldRules : public QObject
{
    Q_OBJECT

private slots:
    void check_data();
    void check();
    void integerTextFollowsTheLocale_data();
    void integerTextFollowsTheLocale();
};

void TestTableFieldRules::check_data()
{
    QTest::addColumn<Field>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<Refusal::Message>("message");
    QTest::addColumn<QString>("reset");

    using M = Refusal::Message;
    // Rows run from 1 to 100. A number outside that range and a text that is no number get
    // different messages, but both are reset to 2.
    QTest::newRow("rows 0") << Field::Rows << "0" << false << M::NotAvailable << "2";
    QTest::newRow("rows abc") << Field::Rows << "abc" << false << M::NotANumber << "2";
    QTest::newRow("rows empty") << Field::Rows << "" << false << M::NotANumber << "2";
    QTest::newRow("rows 101") << Field::Rows << "101" << false << M::NotAvailable << "2";
    QTest::newRow("rows -3") << Field::Rows << "-3" << false << M::NotAvailable << "2";
    QTest::newRow("rows 100") << Field::Rows << "100" << true << M::None << "";
    QTest::newRow("rows 1") << Field::Rows << "1" << true << M::None << "";
    // 40000 lies above 32767 and so does not count as a number at all, unlike 101, which is merely
    // out of range.
    QTest::newRow("rows beyond 16 bits") << Field::Rows << "40000" << false << M::NotANumber << "2";
    // For columns the message is the same for a bad number and for no number, unlike for rows.
    QTest::newRow("columns abc") << Field::Columns << "abc" << false << M::NotAvailable << "2";
    QTest::newRow("columns 101") << Field::Columns << "101" << false << M::NotAvailable << "2";
    QTest::newRow("columns 100") << Field::Columns << "100" << true << M::None << "";
    QTest::newRow("width empty") << Field::Width << "" << false << M::NotAvailable << "0";
    QTest::newRow("width 101") << Field::Width << "101" << false << M::NotAvailable << "0";
    // Width is bounded above by 100 but has no lower bound at zero, so -5 passes.
    QTest::newRow("width -5") << Field::Width << "-5" << true << M::None << "";
    QTest::newRow("width 100") << Field::Width << "100" << true << M::None << "";
    QTest::newRow("width 50%") << Field::Width << "50%" << false << M::NotAvailable << "0";
    QTest::newRow("height 150") << Field::Height << "150" << false << M::NotAvailable << "50";
    QTest::newRow("height 0") << Field::Height << "0" << true << M::None << "";
    QTest::newRow("border x") << Field::Border << "x" << false << M::NotAvailable << "1";
    QTest::newRow("border empty") << Field::Border << "" << false << M::NotAvailable << "1";
    QTest::newRow("border -2") << Field::Border << "-2" << true << M::None << "";
    QTest::newRow("border 01") << Field::Border << "01" << true << M::None << "";
    // Empty padding or spacing is refused without a message: the field quietly goes back to 0. An
    // empty border, by contrast, does report one.
    QTest::newRow("padding empty") << Field::Padding << "" << false << M::None << "0";
    QTest::newRow("padding x") << Field::Padding << "x" << false << M::NotAvailable << "0";
    QTest::newRow("padding blank 3") << Field::Padding << " 3" << true << M::None << "";
    QTest::newRow("spacing empty") << Field::Spacing << "" << false << M::None << "0";
    QTest::newRow("spacing 2px") << Field::Spacing << "2px" << false << M::NotAvailable << "0";
    QTest::newRow("spacing -1") << Field::Spacing << "-1" << true << M::None << "";
}

void TestTableFieldRules::check()
{
    QFETCH(Field, field);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(Refusal::Message, message);
    QFETCH(QString, reset);
    // The qualified name is required. Inside this member function a plain check would find the
    // member of the same name, which takes no arguments.
    const std::optional<Refusal> refusal = lw::tablefields::check(field, text, QLocale::c());
    QCOMPARE(!refusal.has_value(), accepted);
    // For accepted rows the message and reset columns are only fillers and are not compared.
    if (refusal) {
        QCOMPARE(refusal->message, message);
        QCOMPARE(refusal->resetText, reset);
        // A reset text is always accepted: the second check it causes ends there.
        QVERIFY(!lw::tablefields::check(field, refusal->resetText, QLocale::c()));
    }
}

void TestTableFieldRules::integerTextFollowsTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("integer");
    // A fraction still counts as integer text as long as its decimal sign fits the locale: "2.4"
    // passes in English and fails in French, where "2,4" passes.
    QTest::newRow("point in English") << "en_US"
                                      << "2.4" << true;
    QTest::newRow("comma in French") << "fr_FR"
                                     << "2,4" << true;
    QTest::newRow("point in French") << "fr_FR"
                                     << "2.4" << false;
    QTest::newRow("blanks around") << "en_US"
                                   << " 7 " << true;
    QTest::newRow("empty") << "en_US"
                           << "" << false;
    // These three rows mark the limits of a signed 16-bit number, -32768 to 32767, with 32768 the
    // first value refused.
    QTest::newRow("32767") << "en_US"
                           << "32767" << true;
    QTest::newRow("32768") << "en_US"
                           << "32768" << false;
    QTest::newRow("-32768") << "en_US"
                            << "-32768" << true;
}

void TestTableFieldRules::integerTextFollowsTheLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(bool, integer);
    // The locale is built from the row's name, so the result does not depend on the settings of
    // the machine running the test.
    QCOMPARE(isIntegerText(text, QLocale(locale)), integer);
}

QTEST_GUILESS_MAIN(TestTableFieldRules)
#include "test_TableFieldRules.moc"
