/*
 * Checks the tag library, a numbered list of tags in the LibTag table, and the removal of tags
 * from text that uses it. The database tests change the table through taglib:: and then compare
 * its rows read directly with SQL. The numbers must run from 1 without gaps, and a new library is
 * filled with four default tags on its first load. removeTags() takes the library as an argument
 * and needs no database, while deleteAllTags() looks the tags up itself.
 */
#include "settings/TagLibrary.h"

#include "common/ProgramFolder.h"
#include "database/JetConnection.h"
#include "settings/ConfigDatabase.h"
#include "text/TextTable.h"

#include "TestEnvironment.h"

#include <QSqlQuery>
#include <QTest>

using namespace lw;

namespace {

// NumTag:Tag:Description of every row, in NumTag order.
QStringList rows()
{
    // A database that does not open gives a marker row, so a comparison with it fails visibly and
    // is not mistaken for an empty table.
    QStringList list;
    auto db = JetConnection::open(configdb::path());
    if (!db)
        return {"<no database>"};
    auto q = db->select("SELECT NumTag, Tag, Description FROM LibTag ORDER BY NumTag");
    while (q && q->next())
        list << QString("%1:%2:%3")
                    .arg(q->value(0).toString(), q->value(1).toString(), q->value(2).toString());
    return list;
}

// Replaces the library with the given tags, numbered from 1, each with a description made from the
// tag: "b" as the second entry becomes 2:b:cb. A failing QVERIFY leaves only this helper; the
// calling test goes on but is already marked as failed.
void fill(const QStringList& tags)
{
    auto db = JetConnection::open(configdb::path());
    QVERIFY(db);
    QVERIFY(db->exec("DELETE * FROM LibTag"));
    for (int i = 0; i < tags.size(); ++i)
        QVERIFY(db->exec("INSERT INTO LibTag (NumTag,Tag,Description) VALUES (?,?,?)",
                         {i + 1, tags[i], "c" + tags[i]}));
}

} // namespace

class TestTagLibrary : public QObject
{
    Q_OBJECT

private slots:
    // The descriptions of the default tags are compared in English, so the language is set once
    // before the first test.
    void initTestCase() { text::setCurrentLanguage(text::Language::English); }
    void init();
    void cleanup() { m_env.reset(); }
    void emptyLibraryGetsTheDefaultTags();
    void savedTagsKeepTheirOrder();
    void quotesAreStoredAsTyped();
    void deletionRenumbers_data();
    void deletionRenumbers();
    void resetReplacesUserTags();
    void missingDatabaseIsAnError();
    void removeTags_data();
    void removeTags();
    void delAllTagUsesTheLibrary();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

void TestTagLibrary::init()
{
    m_env.reset();
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(ensureProgramFolder());
    QString error;
    // Creates the LibTag table without rows, which is the state the first load is expected to
    // fill.
    QVERIFY2(configdb::createConfigDb({"5.0.0", QDate(2006, 9, 13), "note"}, &error), qPrintable(error));
}

void TestTagLibrary::emptyLibraryGetsTheDefaultTags()
{
    // Loading returns the default tags and also writes them to the table; both are checked. The
    // list counts from 0 and the table from 1, so index 2 below is row 3.
    const auto tags = taglib::loadTagLibrary();
    QVERIFY(tags);
    QCOMPARE(tags->size(), 4);
    QCOMPARE(rows(), (QStringList{"1:&nbsp;:Space", "2:<p>:Paragraph start", "3:</p>:Paragraph end",
                                  "4:<hr>:Horizontal line"}));
    QCOMPARE((*tags)[2].tag, QString("</p>"));
    QCOMPARE((*tags)[2].description, QString("Paragraph end"));
}

void TestTagLibrary::savedTagsKeepTheirOrder()
{
    QVERIFY(taglib::loadTagLibrary());
    // The caller supplies the number: the four default tags take 1 to 4, so the next one is 5.
    QVERIFY(taglib::appendTag(5, {"<b>", "bold"}));
    QVERIFY(taglib::updateTag(1, {"<br>", "line break"}));
    QCOMPARE(rows(), (QStringList{"1:<br>:line break", "2:<p>:Paragraph start", "3:</p>:Paragraph end",
                                  "4:<hr>:Horizontal line", "5:<b>:bold"}));
    const auto tags = taglib::loadTagLibrary();
    QCOMPARE(tags->last().tag, QString("<b>"));
}

void TestTagLibrary::quotesAreStoredAsTyped()
{
    QVERIFY(taglib::loadTagLibrary());
    QVERIFY(taglib::appendTag(5, {"<a href='x'>", "it's a link"}));
    // The description would end the statement and empty the table if it were pasted into the SQL
    // text. Five remaining rows and the unchanged text show that it was stored as plain data.
    QVERIFY(taglib::updateTag(2, {"<p class='q'>", "'); DELETE FROM LibTag; --"}));
    QCOMPARE(rows().size(), 5);
    QCOMPARE(rows()[4], QString("5:<a href='x'>:it's a link"));
    QCOMPARE(rows()[1], QString("2:<p class='q'>:'); DELETE FROM LibTag; --"));
}

// The rows behind the deleted one move up by one: with 2 gone, c goes from 3 to 2 and d from 4 to
// 3. Each description must move along with its tag.
void TestTagLibrary::deletionRenumbers_data()
{
    QTest::addColumn<int>("deleted");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("second of four") << 2 << QStringList{"1:a:ca", "2:c:cc", "3:d:cd"};
    QTest::newRow("first") << 1 << QStringList{"1:b:cb", "2:c:cc", "3:d:cd"};
    QTest::newRow("last") << 4 << QStringList{"1:a:ca", "2:b:cb", "3:c:cc"};
}

void TestTagLibrary::deletionRenumbers()
{
    QFETCH(int, deleted);
    QFETCH(QStringList, after);
    fill({"a", "b", "c", "d"});
    QVERIFY(taglib::deleteTag(deleted));
    QCOMPARE(rows(), after);
}

void TestTagLibrary::resetReplacesUserTags()
{
    // Six rows, more than the four defaults, show that the reset removes surplus rows and does not
    // just overwrite the first ones.
    fill({"a", "b", "c", "d", "e", "f"});
    QVERIFY(taglib::setDefaultTagLibrary());
    QCOMPARE(rows().size(), 4);
    QVERIFY(rows()[0].startsWith("1:&nbsp;:"));
}

void TestTagLibrary::missingDatabaseIsAnError()
{
    // With the file gone, loading and appending must both fail, and neither may create a new
    // database in its place.
    QFile::remove(configdb::path());
    QString error;
    QVERIFY(!taglib::loadTagLibrary(&error));
    QVERIFY(error.contains("Config.zk"));
    QVERIFY(!taglib::appendTag(1, {"<b>", "bold"}, &error));
    QVERIFY(!QFile::exists(configdb::path()));
    // Without a library the fixed tags and elements still go.
    QCOMPARE(taglib::deleteAllTags("<b>Hi</b>&nbsp;"), QString("Hi&nbsp;"));
}

void TestTagLibrary::removeTags_data()
{
    const QStringList defaults{"&nbsp;", "<p>", "</p>", "<hr>"};
    QTest::addColumn<QStringList>("library");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    // The library holds "<p>", which does not match a tag with an attribute; that one is removed
    // as an element instead. The blank in the result is missing because "&nbsp;" is deleted, not
    // replaced by a blank.
    QTest::newRow("paragraph with attribute") << defaults << "<P class=\"x\">Hi&nbsp;there</p>" << "Hithere";
    QTest::newRow("no element") << defaults << "Hi&NBSP;there -1" << "Hithere -1";
    QTest::newRow("fixed tags any case") << defaults << "<B>bold</b><BR>" << "bold";
    // Only the tags go; the text between them stays, even for a style element.
    QTest::newRow("style text stays") << defaults << "<style>p { color: red }</style>x"
                                      << "p { color: red }x";
    // Removal ends at the first closing bracket, so "<!-- a >" goes and the rest of the comment
    // stays as text.
    QTest::newRow("comment after first >") << defaults << "<!-- a > b -->c" << " b -->c";
    QTest::newRow("element name prefix") << defaults << "<abbr title=\"t\">AT</abbr>" << "AT";
    // The second font tag is written in capitals and must go as well.
    QTest::newRow("every copy of the span") << defaults << "<font size=2>a</font><FONT SIZE=2>b" << "ab";
    QTest::newRow("unknown element") << defaults << "<custom x=1>v</custom>" << "v";
    // Without a closing bracket there is no complete tag, so the text stays as it is.
    QTest::newRow("open without close") << defaults << "a <b c" << "a <b c";
    // Library entries need not look like HTML. They are matched as plain text without regard to
    // case, so the brackets have no special meaning.
    QTest::newRow("library tag") << QStringList{"[sig]"} << "x[SIG]y" << "xy";
    QTest::newRow("table") << defaults << "<table border=1><tr><td>1</td></tr></table>" << "1";
}

void TestTagLibrary::removeTags()
{
    QFETCH(QStringList, library);
    QFETCH(QString, text);
    QFETCH(QString, result);
    QCOMPARE(taglib::removeTags(text, library), result);
}

void TestTagLibrary::delAllTagUsesTheLibrary()
{
    // The library now holds this single entry. The capital X is still matched, and "&nbsp;" stays
    // because it is removed only when the library lists it.
    fill({"{{x}}"});
    QCOMPARE(taglib::deleteAllTags("a{{X}}b&nbsp;"), QString("ab&nbsp;"));
}

QTEST_GUILESS_MAIN(TestTagLibrary)
#include "test_TagLibrary.moc"
