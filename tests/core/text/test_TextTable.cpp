/*
 * Checks the numbered English and French texts, the choice of language by locale and the removal
 * of access key marks. textOf is given its language, while loadText uses a shared current language
 * that the first lookup takes from the system locale. This state makes the order matter: main sets
 * the environment, the first test looks up a text before a language is set, and the last test sets
 * one. The loops over the id range hold the two versions against each other, so editing a text in
 * one language can call for a change in the other.
 */
#include "text/TextTable.h"

#include <QLocale>
#include <QSet>
#include <QTest>

using lw::text::Language;
using lw::text::textOf;

namespace {

// The ids whose French text is, by design, the English one.
const QSet<int> kSameInBothVersions = {133, 147, 183, 358, 410, 427, 448};

// Counts plain spaces only, not tabs or no-break spaces. The size is tested before the character
// is read, so an empty text gives 0 and a text of blanks gives its full length.
int leadingBlanks(const QString& text)
{
    int count = 0;
    while (count < text.size() && text.at(count) == QLatin1Char(' ')) {
        ++count;
    }
    return count;
}

int trailingBlanks(const QString& text)
{
    int count = 0;
    // Walks back from the end: for "ab  " it looks at indexes 3 and 2, stops at the "b" on index 1
    // and returns 2.
    while (count < text.size() && text.at(text.size() - 1 - count) == QLatin1Char(' ')) {
        ++count;
    }
    return count;
}

} // namespace

class TestTextTable : public QObject
{
    Q_OBJECT

private slots:
    // Must stay first: it observes the choice made at the first lookup, before any test sets one.
    void firstLookupFollowsSystemLocale();

    void englishWording_data();
    void englishWording();
    void smtpExampleKeepsItsFrame();
    void accessKeyRemoval_data();
    void accessKeyRemoval();
    void everyIdHasASingleLineTextInBothVersions();
    void frenchKeepsBlanksAndAccessKeys();
    void frenchDiffersExceptTheSharedIds();
    void idsOutsideTheTableGiveEmptyText();
    void languageForLocale_data();
    void languageForLocale();
    // Qt Test runs the slots in the order of declaration, so the language set here reaches none of
    // the tests above.
    void lookupFollowsTheLanguageSet();
};

void TestTextTable::firstLookupFollowsSystemLocale()
{
    // main() runs the suite under a Gujarati environment, the one locale that shows French.
    QCOMPARE(QLocale::system().language(), QLocale::Gujarati);
    // Text 102 differs between the versions, as frenchDiffersExceptTheSharedIds makes sure, so a
    // match with the French one shows which language was picked.
    QCOMPARE(lw::text::loadText(102), textOf(Language::French, 102));
    QCOMPARE(lw::text::currentLanguage(), Language::French);
}

// The texts are compared character by character, blanks and spelling included, so a change of
// wording in the table needs the same change here.
void TestTextTable::englishWording_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");

    QTest::newRow("first id") << 101 << QStringLiteral("&File");
    QTest::newRow("menu caption") << 105 << QStringLiteral("Save &as...");
    QTest::newRow("access key mid-word") << 112 << QStringLiteral("C&opy");
    QTest::newRow("trailing blank in menu") << 126 << QStringLiteral("Insert si&gn ");
    QTest::newRow("tab source") << 130 << QStringLiteral("Tags &library");
    QTest::newRow("shared id") << 133 << QStringLiteral("&Options ...");
    QTest::newRow("label no trailing blank") << 140 << QStringLiteral("From :");
    QTest::newRow("label with trailing blank") << 188 << QStringLiteral("Source : ");
    QTest::newRow("leading blank 203") << 203 << QStringLiteral(" e_mails isn't sent");
    QTest::newRow("leading blank 204") << 204 << QStringLiteral(" groups processed");
    QTest::newRow("two trailing blanks")
        << 215 << QStringLiteral("Do you really want to cancel the email despatch ?  ");
    QTest::newRow("about text")
        << 217 << QStringLiteral("Software for editing and sending emails in plain text or HTML format.");
    QTest::newRow("unused but kept 240") << 240 << QStringLiteral("Sign ");
    QTest::newRow("question") << 250 << QStringLiteral("File already exists, do you want to replace it ?");
    QTest::newRow("capitals") << 297 << QStringLiteral("WARNING : ALL YOUR PERSONNAL TAGS WILL BE DELETED !");
    QTest::newRow("eighteen leading blanks")
        << 298 << QStringLiteral("                  Are you sure you want to proceed ?");
    QTest::newRow("tag description") << 306 << QStringLiteral("Space");
    QTest::newRow("header marker") << 319 << QStringLiteral("<!--Start Of Header-->");
    QTest::newRow("link style marker") << 324 << QStringLiteral("<!--End style of link-->");
    QTest::newRow("angle brackets kept") << 341 << QStringLiteral("Table properties <TABLE>  :");
    QTest::newRow("leading and trailing blank") << 373 << QStringLiteral(" INSERT TEXT OF LINK HERE ");
    QTest::newRow("leading blank 387") << 387 << QStringLiteral(" record(s) detected.");
    QTest::newRow("apostrophe") << 391 << QStringLiteral("Don't available file.");
    QTest::newRow("operator") << 434 << QStringLiteral("AND");
    QTest::newRow("unused but kept 452") << 452 << QStringLiteral("empty addresse(s)");
    QTest::newRow("last id") << 457 << QStringLiteral("Validate emails addresses during sending");
}

void TestTextTable::englishWording()
{
    QFETCH(int, id);
    QFETCH(QString, text);
    QCOMPARE(textOf(Language::English, id), text);
}

// The host name in this text is not fixed, only what stands around it: the prefix, the closing
// bracket and a name with a dot and no blank between them.
void TestTextTable::smtpExampleKeepsItsFrame()
{
    const QString prefix = QStringLiteral("Default SMTP server (For example : ");
    const QString text = textOf(Language::English, 244);
    // Both ends are checked before the host is cut out, because the cut takes them for granted.
    // The prefix has 35 characters, so a text of 50 would leave 50 - 35 - 1 = 14 for the host.
    QVERIFY2(text.startsWith(prefix), qPrintable(text));
    QVERIFY2(text.endsWith(QLatin1Char(')')), qPrintable(text));
    // A host name sits between the frame, not just the frame itself.
    const QString host = text.mid(prefix.size(), text.size() - prefix.size() - 1);
    QVERIFY2(host.contains(QLatin1Char('.')) && !host.contains(QLatin1Char(' ')), qPrintable(host));
}

void TestTextTable::accessKeyRemoval_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("menu caption") << textOf(Language::English, 105) << QStringLiteral("Save as...");
    QTest::newRow("tab caption") << textOf(Language::English, 130) << QStringLiteral("Tags library");
    QTest::newRow("first letter") << textOf(Language::English, 103) << QStringLiteral("Close");
    // Every ampersand goes, even the last one, which has no letter after it.
    QTest::newRow("every marker") << QStringLiteral("&a&b&") << QStringLiteral("ab");
    // A text without a mark comes back unchanged, with its 18 leading blanks.
    QTest::newRow("no marker") << textOf(Language::English, 298) << textOf(Language::English, 298);
}

void TestTextTable::accessKeyRemoval()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(lw::text::withoutAccessKey(text), expected);
}

void TestTextTable::everyIdHasASingleLineTextInBothVersions()
{
    for (Language language : {Language::English, Language::French}) {
        for (int id = lw::text::kFirstTextId; id <= lw::text::kLastTextId; ++id) {
            const QString text = textOf(language, id);
            // Passed as the failure message, since the failed condition alone would not tell which
            // id and language it was about. The test function ends at the first failure, so just
            // one id is reported per run.
            const QByteArray where = QByteArray::number(id) + (language == Language::French ? " fr" : " en");
            QVERIFY2(!text.isEmpty(), where.constData());
            // isPrint is false for line breaks, tabs and other control characters, which is what
            // holds each text to a single line.
            for (QChar ch : text) {
                // Also rejects the replacement character that a badly encoded literal decodes to.
                QVERIFY2(ch.isPrint() && ch != QChar::ReplacementCharacter, where.constData());
            }
        }
    }
}

void TestTextTable::frenchKeepsBlanksAndAccessKeys()
{
    // Callers append values behind labels and use "&" for access keys, whatever the version.
    for (int id = lw::text::kFirstTextId; id <= lw::text::kLastTextId; ++id) {
        const QString english = textOf(Language::English, id);
        const QString french = textOf(Language::French, id);
        const QByteArray where = QByteArray::number(id);
        QVERIFY2(leadingBlanks(french) == leadingBlanks(english), where.constData());
        QVERIFY2(trailingBlanks(french) == trailingBlanks(english), where.constData());
        // Only the number of marks has to agree. The marked letter may differ, as the words do.
        QVERIFY2(french.count(QLatin1Char('&')) == english.count(QLatin1Char('&')), where.constData());
    }
    // The loop shows that both versions agree, not how many blanks there are, so the number is
    // fixed here for French as englishWording does for English.
    QCOMPARE(leadingBlanks(textOf(Language::French, 298)), 18);
}

void TestTextTable::frenchDiffersExceptTheSharedIds()
{
    for (int id = lw::text::kFirstTextId; id <= lw::text::kLastTextId; ++id) {
        const bool same = textOf(Language::English, id) == textOf(Language::French, id);
        // Works both ways: an id in the set fails when its texts differ, and an id outside it
        // fails when they are the same. A translation that happens to match the English therefore
        // has to be added to the set.
        QVERIFY2(same == kSameInBothVersions.contains(id), QByteArray::number(id).constData());
    }
}

void TestTextTable::idsOutsideTheTableGiveEmptyText()
{
    for (Language language : {Language::English, Language::French}) {
        // 100 and 458 lie directly outside the range 101 to 457, where a wrong bound would show
        // first. The others cover negative, zero and far too large ids.
        for (int id : {-1, 0, 100, 458, 65535}) {
            QVERIFY2(textOf(language, id).isEmpty(), QByteArray::number(id).constData());
        }
    }
    // The same rule is checked for loadText, which takes its language from the shared state.
    QVERIFY(lw::text::loadText(lw::text::kFirstTextId - 1).isEmpty());
    QVERIFY(lw::text::loadText(lw::text::kLastTextId + 1).isEmpty());
}

// Of these locales only gu_IN gives French. The fr_FR row expects English, so the result does not
// follow from the language of the locale.
void TestTextTable::languageForLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<Language>("language");

    QTest::newRow("en_US") << QStringLiteral("en_US") << Language::English;
    QTest::newRow("fr_FR") << QStringLiteral("fr_FR") << Language::English;
    QTest::newRow("bn_IN") << QStringLiteral("bn_IN") << Language::English;
    QTest::newRow("gu_IN") << QStringLiteral("gu_IN") << Language::French;
    QTest::newRow("de_DE") << QStringLiteral("de_DE") << Language::English;
    QTest::newRow("C") << QStringLiteral("C") << Language::English;
}

void TestTextTable::languageForLocale()
{
    QFETCH(QString, locale);
    QFETCH(Language, language);
    QCOMPARE(lw::text::languageForLocale(QLocale(locale)), language);
}

void TestTextTable::lookupFollowsTheLanguageSet()
{
    lw::text::setCurrentLanguage(Language::English);
    QCOMPARE(lw::text::currentLanguage(), Language::English);
    QCOMPARE(lw::text::loadText(105), QStringLiteral("Save &as..."));

    lw::text::setCurrentLanguage(Language::French);
    QCOMPARE(lw::text::currentLanguage(), Language::French);
    QCOMPARE(lw::text::loadText(105), textOf(Language::French, 105));
    // Without this, the line above would also pass if both versions had the same text for 105, and
    // the switch would go unproved.
    QVERIFY(lw::text::loadText(105) != QStringLiteral("Save &as..."));

    // The language outlives this function, so a test added after it would start with English and
    // not with the choice made from the locale.
    lw::text::setCurrentLanguage(Language::English);
}

// Written out instead of using a QTEST macro so that the environment can be set before the tests
// run. LC_ALL takes precedence over LANG and the other LC_ variables, so the result does not
// depend on the settings of the machine.
int main(int argc, char** argv)
{
    // Set before anything reads the locale, so the first lookup sees a system that picks French.
    qputenv("LC_ALL", "gu_IN.UTF-8");
    TestTextTable test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_TextTable.moc"
