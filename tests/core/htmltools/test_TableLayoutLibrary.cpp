/*
 * Checks the library that stores table layouts in the configuration database and moves them to and
 * from files. Before a test, init builds a fresh environment, the program folder and then the
 * database, so tests do not see each other's rows. Layouts are saved, loaded, listed and removed
 * through the library, while the helpers read and write the LibTable rows directly, so a mistake
 * made the same way in saving and loading still shows. Names are matched without regard to case
 * when saving, loading and removing, but an import adds a new row. Failed calls must leave a
 * reason in lastError and leave rows and files untouched.
 */
#include "htmltools/TableLayoutLibrary.h"

#include "common/ProgramFolder.h"
#include "database/JetConnection.h"
#include "htmltools/TableLayoutFile.h"
#include "settings/ConfigDatabase.h"
#include "text/TextTable.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QSqlQuery>
#include <QtTest>

#include <sys/stat.h>

using namespace lw;

namespace {

// Separates the fields inside a cell text, and the position from the cell in the stored details.
const QString kS = QString(QChar(0x00a7)); // §

// Name, width, colour, nRows and the two text alignment columns of every row, in row order.
QStringList rows()
{
    // Opens its own connection at each call, so it sees what has reached the database and not what
    // the library object may hold.
    QStringList list;
    auto db = JetConnection::open(configdb::path());
    // A marker entry makes a comparison fail visibly when the database cannot be opened. An empty
    // list would look like an empty table, which some tests expect.
    if (!db)
        return {"<no database>"};
    auto q = db->select("SELECT TableName, WidthOfTable, BgColor, nRows, HorizontalAlign, VerticalAlign FROM LibTable");
    while (q && q->next())
        list << QString("%1:%2:%3:%4:%5:%6")
                    .arg(q->value(0).toString(), q->value(1).toString(), q->value(2).toString(),
                         q->value(3).toString(), q->value(4).toString(), q->value(5).toString());
    return list;
}

// Runs a statement past the library, for rows it would not write itself. It has to return void
// because QVERIFY leaves the function with a plain return. That ends just this helper: the failure
// is recorded, but the calling test goes on.
void execute(const QString& sql, const QVariantList& params = {})
{
    auto db = JetConnection::open(configdb::path());
    QVERIFY(db);
    QVERIFY2(db->exec(sql, params), qPrintable(db->lastError()));
}

TableLayout layoutNamed(const QString& name, const QString& width = "50")
{
    TableLayout layout;
    // Gives the grid its plain cells, so just the cells a test sets are out of the ordinary.
    layout.cells.fill(TableLayout::kPlainCell);
    layout.name = name;
    layout.width = width;
    // Together with the colour below this explains the fixed parts of the expected rows: a layout
    // named "n" with no width given appears as "n:50:#ffffff:3:0:0".
    layout.rows = "3";
    layout.backgroundColor = "#ffffff";
    return layout;
}

} // namespace

class TestTableLayoutLibrary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { text::setCurrentLanguage(text::Language::English); }
    void init()
    {
        // The old environment is destroyed before the new one is built. With the assignment alone,
        // the new one would be constructed first and the old one's destructor would run after it.
        m_env.reset();
        m_env = std::make_unique<TestEnvironment>();
        // The folder comes before the database, which is created inside the environment just set
        // up.
        QVERIFY(ensureProgramFolder());
        QString error;
        QVERIFY2(configdb::createConfigDb({"5.0.0", QDate(2006, 9, 13), "note"}, &error), qPrintable(error));
    }
    void cleanup() { m_env.reset(); }

    void saveLoadRoundTrip()
    {
        TableLayoutLibrary library("5.0.0");
        TableLayout layout = layoutNamed("Prices", "80");
        layout.height = "20";
        layout.cellPadding = "2";
        layout.cellSpacing = "1";
        layout.border = "0";
        layout.columns = "4";
        layout.backgroundColor = "#c0c0c0";
        layout.tableAttributes = "id='t'";
        layout.rowAttributes = "class=\"r\"";
        layout.cellAttributes = "nowrap";
        layout.tableHorizontal = 2;
        layout.tableVertical = 1;
        layout.textHorizontal = 1; // center
        layout.textVertical = 2;   // bottom
        // A merged cell inside the table, and below it one in row 100. Both must be stored, so
        // that making the table larger later brings the second one back.
        layout.setCell(2, 3, "1;2" + kS + "#ff0000" + kS + "0");
        layout.setCell(100, 1, "0" + kS + "blue" + kS + "0"); // outside the 3 x 4 table
        QVERIFY2(library.save(layout), qPrintable(library.lastError()));
        // The vertical text alignment is stored in HorizontalAlign and the horizontal one in
        // VerticalAlign.
        QCOMPARE(rows(), QStringList{"Prices:80:#c0c0c0:3:2:1"});

        // Loaded by another spelling than the one saved, as names are found without regard to
        // case.
        const auto loaded = library.load("prices");
        QVERIFY(loaded);
        // One comparison covers sizes, attributes, alignments and the cells that are not plain. It
        // also proves that the two crossed alignment columns are crossed back on loading.
        QCOMPARE(tablelayoutfile::recordLine(*loaded), tablelayoutfile::recordLine(layout));
        QCOMPARE(loaded->cell(100, 1), "0" + kS + "blue" + kS + "0");
        QCOMPARE(loaded->cell(1, 1), TableLayout::kPlainCell);
        QVERIFY(!library.load("Other"));
    }

    // Saving under a stored name, whatever the case of its letters, accented ones included,
    // updates that row and keeps its stored name.
    void saveMatchesNamesWithoutCase_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QStringList>("expected");
        // The first row keeps its place and changes from width 50 to 70. The "autre" row, saved in
        // between, shows that no other row is touched and that no third one is added.
        QTest::newRow("same name") << "Été" << "Été" << QStringList{"Été:70:#ffffff:3:0:0", "autre:10:#ffffff:3:0:0"};
        QTest::newRow("ASCII case") << "Prices" << "PRICES"
                                    << QStringList{"Prices:70:#ffffff:3:0:0", "autre:10:#ffffff:3:0:0"};
        QTest::newRow("accented capitals") << "été" << "ÉTÉ"
                                           << QStringList{"été:70:#ffffff:3:0:0", "autre:10:#ffffff:3:0:0"};
        // Case is ignored but accents are not: "Ete" and "Été" are two names, so the save adds a
        // third row.
        QTest::newRow("other accent is another name")
            << "Ete" << "Été" << QStringList{"Ete:50:#ffffff:3:0:0", "autre:10:#ffffff:3:0:0", "Été:70:#ffffff:3:0:0"};
    }
    void saveMatchesNamesWithoutCase()
    {
        TableLayoutLibrary library("5.0.0");
        QFETCH(QString, stored);
        QVERIFY(library.save(layoutNamed(stored)));
        QVERIFY(library.save(layoutNamed("autre", "10")));
        QFETCH(QString, saved);
        QVERIFY2(library.save(layoutNamed(saved, "70")), qPrintable(library.lastError()));
        QFETCH(QStringList, expected);
        QCOMPARE(rows(), expected);
    }

    void namesAreSortedWithDuplicates()
    {
        TableLayoutLibrary library("5.0.0");
        // Inserted with SQL because the library would treat "alpha" as "Alpha" and update that
        // row. The é is given as UTF-8 bytes and must be sorted among the names in e, not after z.
        for (const char* name : {"beta", "Alpha", "zeta", "alpha", "\xc3\x89lan", "elan"})
            execute("INSERT INTO LibTable (TableName) VALUES (?)", {QString::fromUtf8(name)});
        // A second row of the same name, which save would not create.
        execute("INSERT INTO LibTable (TableName) VALUES ('beta')");
        QCOMPARE(library.names(),
                 (QStringList{"Alpha", "alpha", "beta", "beta", QString::fromUtf8("\xc3\x89lan"), "elan", "zeta"}));

        // Both rows of a name go together.
        QVERIFY(library.remove("BETA"));
        QCOMPARE(library.names(), (QStringList{"Alpha", "alpha", QString::fromUtf8("\xc3\x89lan"), "elan", "zeta"}));
    }

    // Names and fields reach the database as values, never as part of a statement.
    void namesTypedByUsersTouchOneRow()
    {
        TableLayoutLibrary library("5.0.0");
        // Inside a statement's text, the quote in this name would end the string, and the rest
        // would be a condition true for each row. Bound as a value it matches its own row and no
        // other.
        const QString sly = "x' or '1'='1";
        QVERIFY(library.save(layoutNamed("first", "10")));
        QVERIFY(library.save(layoutNamed(sly, "20")));
        QVERIFY(library.save(layoutNamed("last", "30")));
        TableLayout changed = layoutNamed(sly, "99");
        // The same for a field: this must be stored as one odd colour and must not set BgColor to
        // "owned".
        changed.backgroundColor = "red', BgColor='owned";
        QVERIFY2(library.save(changed), qPrintable(library.lastError()));
        QCOMPARE(rows(), (QStringList{"first:10:#ffffff:3:0:0", sly + ":99:red', BgColor='owned:3:0:0",
                                      "last:30:#ffffff:3:0:0"}));
        QCOMPARE(library.load(sly)->backgroundColor, "red', BgColor='owned");
        QVERIFY(library.remove(sly));
        QCOMPARE(library.names(), (QStringList{"first", "last"}));
    }

    void numericFieldsAsTyped_data()
    {
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("stored");
        // The width column holds whole numbers, so what was typed is read and rounded: "12,6"
        // gives 13 and "12.4" gives 12. Both a comma and a point are taken as the decimal mark.
        QTest::newRow("plain") << "50" << "50";
        QTest::newRow("blank in front") << " 40" << "40";
        QTest::newRow("decimal comma") << "12,6" << "13";
        QTest::newRow("decimal point") << "12.4" << "12";
        QTest::newRow("exponent") << "1e2" << "100";
        QTest::newRow("negative") << "-5" << "-5";
    }
    void numericFieldsAsTyped()
    {
        TableLayoutLibrary library("5.0.0");
        QFETCH(QString, width);
        // Accepts the typed text as it is; the conversion takes place inside save.
        QVERIFY2(library.save(layoutNamed("n", width)), qPrintable(library.lastError()));
        QFETCH(QString, stored);
        QCOMPARE(rows(), QStringList{"n:" + stored + ":#ffffff:3:0:0"});
    }

    void refusedSavesChangeNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("width");
        QTest::newRow("not a number") << "n" << "abc";
        QTest::newRow("past the column") << "n" << "40000";
        // One character more than the 50 a name may have.
        QTest::newRow("name too long") << QString(51, 'x') << "50";
    }
    void refusedSavesChangeNothing()
    {
        TableLayoutLibrary library("5.0.0");
        // The stored row has the same name as the first two refused saves. Had one of them gone
        // through, even in part, its width would no longer be 50.
        QVERIFY(library.save(layoutNamed("n")));
        QFETCH(QString, name);
        QFETCH(QString, width);
        QVERIFY(!library.save(layoutNamed(name, width)));
        QVERIFY(!library.lastError().isEmpty());
        QCOMPARE(rows(), QStringList{"n:50:#ffffff:3:0:0"});
        // An empty name is refused as well, since layouts are found by name.
        QVERIFY(!library.save(layoutNamed("")));
        QCOMPARE(rows(), QStringList{"n:50:#ffffff:3:0:0"});
    }

    // Rows written by other tools: out-of-range indexes, missing values, odd details.
    void loadingOddRowsNeverFails()
    {
        // The four indexes have no menu entry and must all load as 0. Of the three detail items,
        // the first lies in row 150, past the grid, and the second has no position, so just 2,2
        // remains.
        execute("INSERT INTO LibTable (TableName,HorizontalPosition,VerticalPosition,HorizontalAlign,VerticalAlign,"
                "Details) VALUES ('odd',7,-1,3,99999,?)",
                {"150,2" + kS + "x" + QChar(0x00b5) + "garbage" + QChar(0x00b5) + "2,2" + kS + "1;1" + kS + "0" + kS +
                 "0"});
        // The columns not named here are null.
        execute("INSERT INTO LibTable (TableName) VALUES ('bare')");
        TableLayoutLibrary library("5.0.0");
        const auto odd = library.load("odd");
        QVERIFY(odd);
        QCOMPARE((QList<int>{odd->tableHorizontal, odd->tableVertical, odd->textHorizontal, odd->textVertical}),
                 (QList<int>{0, 0, 0, 0}));
        QCOMPARE(odd->cell(2, 2), "1;1" + kS + "0" + kS + "0");
        // The 100 x 100 grid less the one merged cell, so the skipped items left their places
        // plain and not empty.
        QCOMPARE(odd->cells.count(TableLayout::kPlainCell), 9999);
        const auto bare = library.load("bare");
        QVERIFY(bare);
        // A missing colour loads as an empty string, not as the white of a new layout.
        QCOMPARE(bare->backgroundColor, QString());
        QCOMPARE(bare->cells.count(TableLayout::kPlainCell), 10000);
    }

    void olderFileWithoutTheTable()
    {
        // Without the table, listing gives an empty list instead of failing, and the first save
        // creates the table.
        execute("DROP TABLE LibTable");
        TableLayoutLibrary library("5.0.0");
        QCOMPARE(library.names(), QStringList{});
        QVERIFY2(library.save(layoutNamed("n")), qPrintable(library.lastError()));
        QCOMPARE(library.names(), QStringList{"n"});
    }

    void exportThenImportAddsARow()
    {
        TableLayoutLibrary library("5.0.0");
        // The blanks matter: the database keeps them in the name, while the file format trims
        // them. The two rows can therefore be told apart after the import.
        TableLayout layout = layoutNamed(" Modèle ", "60");
        layout.textHorizontal = 1;
        layout.textVertical = 2;
        layout.setCell(2, 3, "1;2" + kS + "#ff0000" + kS + "0");
        QVERIFY(library.save(layout));
        const QString path = m_env->root() + "/Modèle.zklb";
        QVERIFY2(library.exportFile(layout, path), qPrintable(library.lastError()));
        // The file holds exactly the bytes the format functions give, so the library adds nothing
        // of its own.
        QCOMPARE(TestEnvironment::readFile(path), tablelayoutfile::fileBytes(layout, "5.0.0"));

        // The name is taken already: the import adds a second row all the same.
        QCOMPARE(library.importFile(path), std::optional<QString>("Modèle"));
        // The alignments, horizontal 1 and vertical 2, show as "2:1" in both rows. They have
        // passed through the crossed order of the file and that of the columns without being
        // swapped.
        QCOMPARE(rows(), (QStringList{" Modèle :60:#ffffff:3:2:1", "Modèle:60:#ffffff:3:2:1"}));
        QCOMPARE(library.load("Modèle")->cell(2, 3), "1;2" + kS + "#ff0000" + kS + "0");

        // Export replaces the file.
        QVERIFY(library.exportFile(layoutNamed("Other"), path));
        // The second export went to the same path. If the old record were still there, the import
        // would return "Modèle" again.
        QCOMPARE(library.importFile(path), std::optional<QString>("Other"));
        QCOMPARE(library.names(), (QStringList{" Modèle ", "Modèle", "Other"}));
    }

    // The file has no escapes and one code page: what it cannot carry is refused, named, and
    // nothing is written (no "?" in place of a letter, no record that comes back shifted).
    void exportRefusesWhatTheFileCannotCarry_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("named"); // what the message names: the field and the character
        // The first letter the code page lacks is the one reported: ó does exist in it, and ź
        // comes later in the name.
        QTest::newRow("name outside the code page") << "name" << "Łódź" << "\"Ł\"";
        // A "|" inside a field would be read as the start of the next one and shift those behind
        // it.
        QTest::newRow("| in the table properties") << "table" << "title=\"a|b\"" << "Table properties";
        QTest::newRow("] in the colour") << "colour" << "#ff0000]" << "Background color";
        QTest::newRow("arrow in the cell properties") << "cells" << "title=\"→\"" << "\"→\"";
        // The cell is named as in the editor, by column letter and row number, so setCell(2, 2) is
        // reported as B2.
        QTest::newRow("| in one cell") << "B2" << "0" + kS + "red" + kS + "title=a|b" << "cell B2";
    }
    void exportRefusesWhatTheFileCannotCarry()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        TableLayout layout = layoutNamed("Prices");
        // Puts the value into the one field under test and leaves the rest valid, so the refusal
        // can come from nowhere else. The last branch takes the cell case.
        if (field == "name")
            layout.name = value;
        else if (field == "table")
            layout.tableAttributes = value;
        else if (field == "colour")
            layout.backgroundColor = value;
        else if (field == "cells")
            layout.cellAttributes = value;
        else
            layout.setCell(2, 2, value);
        TableLayoutLibrary library("5.0.0");
        const QString path = m_env->root() + "/out.zklb";
        QVERIFY(!library.exportFile(layout, path));
        QFETCH(QString, named);
        QVERIFY2(library.lastError().contains(named), qPrintable(library.lastError()));
        // The check has to come before the file is created, since even an empty file would fail
        // here.
        QVERIFY(!QFile::exists(path));
    }

    void refusedImportsAddNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        // The 5 is the vertical text alignment, which goes from 0 to 2.
        QTest::newRow("alignment out of range")
            << QByteArray("[Letterwind V5.0.0]\r\n[ZkLb Table]\r\nT|1|1|1|1|1|red||0|0|1|1|||5|0|\r\n")
            << "Don't available file.";
        QTest::newRow("another version")
            << QByteArray("[Letterwind V4.2]\r\n[ZkLb Table]\r\nT|1|1|1|1|1|red||0|0|1|1|||0|0|\r\n")
            << "Don't available file.";
        // The file itself is well formed and its version is accepted. The 51 letters are refused
        // by the library's own limit, hence a message different from the one for unreadable files.
        QTest::newRow("name too long") << "[Letterwind V4.1]\r\n[ZkLb Table]\r\n" + QByteArray(51, 'n') +
                                              "|1|1|1|1|1|red||0|0|1|1|||0|0|\r\n"
                                       << "The name of a table layout may have at most 50 characters.";
        // "%1" stands for the file's path.
        const QString noName = "%1\r\nThe table layout in this file has no name: the library keeps and "
                               "finds its layouts by name, so it is not imported.";
        QTest::newRow("empty name")
            << QByteArray("[Letterwind V5.0.0]\r\n[ZkLb Table]\r\n|1|1|1|1|1|red||0|0|1|1|||0|0|\r\n")
            << noName;
        // Blanks and the tab are trimmed while reading, so this ends as an empty name and gets the
        // same message.
        QTest::newRow("name of blanks")
            << QByteArray("[Letterwind V5.0.0]\r\n[ZkLb Table]\r\n   \t |1|1|1|1|1|red||0|0|1|1|||0|0|\r\n")
            << noName;
    }
    void refusedImportsAddNothing()
    {
        TableLayoutLibrary library("5.0.0");
        QFETCH(QByteArray, bytes);
        // Written under a name without an extension, and the path returned is used both for the
        // import and in the expected message.
        const QString path = TestEnvironment::writeFile(m_env->root() + "/lib", bytes);
        QCOMPARE(library.importFile(path), std::nullopt);
        QFETCH(QString, error);
        // Texts without "%1" are left as they are, so this one line serves the messages with and
        // without a path.
        QCOMPARE(library.lastError(), error.replace("%1", path));
        QCOMPARE(rows(), QStringList{});
    }

    // Only a regular file of a layout file's size is read at all: a big file, a device or a pipe
    // typed into the dialog is refused before anything is read, with the reason.
    void importReadsOnlyFilesOfALayoutsSize_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("larger than any layout file") << "big" << "too large";
        QTest::newRow("a device") << "/dev/null" << "not a file";
        QTest::newRow("a named pipe") << "pipe" << "not a file";
        QTest::newRow("a folder") << "folder" << "not a file";
    }
    void importReadsOnlyFilesOfALayoutsSize()
    {
        QFETCH(QString, kind);
        // For "/dev/null" the kind is already the path, and no branch below changes it.
        QString path = kind;
        if (kind == "big") {
            // A valid layout at its start, and far more behind it than a layout ever holds.
            path = TestEnvironment::writeFile(m_env->root() + "/big.zklb",
                                              tablelayoutfile::fileBytes(layoutNamed("Big"), "5.0.0"));
            QFile file(path);
            // The file begins with a valid layout and is 300 MB long. It can be refused for its
            // size alone, as a reader that looked just at the start would accept it.
            QVERIFY(file.resize(300LL * 1024 * 1024)); // sparse: nothing is written
        } else if (kind == "pipe") {
            path = m_env->root() + "/pipe.zklb";
            // Opening a pipe for reading normally waits until someone opens it for writing. An
            // import that opened it first and checked later would hang here instead of failing.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "folder") {
            path = m_env->root() + "/folder.zklb";
            // The folder has the extension of a layout file, so the name gives no hint that it is
            // not one.
            QVERIFY(QDir().mkpath(path));
        }
        TableLayoutLibrary library("5.0.0");
        QCOMPARE(library.importFile(path), std::nullopt);
        QFETCH(QString, reason);
        // The message starts with the path on a line of its own, followed by the reason.
        QVERIFY2(library.lastError().startsWith(path + "\r\n"), qPrintable(library.lastError()));
        QVERIFY2(library.lastError().contains(reason), qPrintable(library.lastError()));
        QCOMPARE(rows(), QStringList{});
    }

    void unreadableFilesAreRefused()
    {
        TableLayoutLibrary library("5.0.0");
        // A file that does not exist gets the general message without a path, unlike the files
        // refused for their kind or size.
        QCOMPARE(library.importFile(m_env->root() + "/missing.zklb"), std::nullopt);
        QCOMPARE(library.lastError(), "Don't available file.");
        // The export does not create folders on the way to the file, so this fails and must leave
        // a reason.
        QVERIFY(!library.exportFile(layoutNamed("n"), m_env->root() + "/no/such/folder/n.zklb"));
        QVERIFY(!library.lastError().isEmpty());
    }

private:
    // Owned by the fixture: made in init and released in cleanup. Tests build their file paths
    // from its root.
    std::unique_ptr<TestEnvironment> m_env;
};

QTEST_GUILESS_MAIN(TestTableLayoutLibrary)
#include "test_TableLayoutLibrary.moc"
