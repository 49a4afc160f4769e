#include "htmltools/TableFieldRules.h"
#include "htmltools/TableHtml.h"
#include "htmltools/TableLayout.h"

#include <QtTest>

using lw::TableLayout;
using namespace lw::tablehtml;

namespace {

// The system locale is read when it is first used, after main has started: setting the
// environment while statics are built makes this whole program run on a French system.
const bool g_frenchSystem = [] {
    qputenv("LC_ALL", "fr_FR.UTF-8");
    qputenv("LANG", "fr_FR.UTF-8");
    return true;
}();

} // namespace

// Where a comma is the decimal mark, numbers typed with one are accepted by the editor's
// checks; the table they give must still be whole, with the numbers it writes itself plain.
class TestTableHtmlOnFrenchSystem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QLocale::system().decimalPoint(), QString(",")); }
    void decimalCommas();
};

void TestTableHtmlOnFrenchSystem::decimalCommas()
{
    TableLayout layout;
    layout.rows = "2,0";
    layout.columns = "1,4";
    layout.border = "2,6";
    layout.cellPadding = "2,5";
    layout.width = "1,5";
    for (const QString& text : {layout.rows, layout.columns, layout.border, layout.cellPadding, layout.width})
        QVERIFY2(lw::tablefields::isIntegerText(text), qPrintable(text));
    fillEmptyCells(layout);

    QCOMPARE(tableHtml(layout), QString("\r\n"
                                        "<table width=\"1,5%\" cellspacing=\"0\" cellpadding=\"2,5\" "
                                        "align=\"left\" valign=\"top\" border=\"3\" bgcolor=\"#ffffff\">\r\n"
                                        "\r\n"
                                        "<!--Ligne 1-->\r\n"
                                        "<tr>\r\n"
                                        "<td  align=\"left\" valign=\"top\">A1</td>\r\n"
                                        "</tr>\r\n"
                                        "\r\n"
                                        "<!--Ligne 2-->\r\n"
                                        "<tr>\r\n"
                                        "<td  align=\"left\" valign=\"top\">A2</td>\r\n"
                                        "</tr>\r\n"
                                        "</table>"));
}

QTEST_GUILESS_MAIN(TestTableHtmlOnFrenchSystem)
#include "test_TableHtmlOnFrenchSystem.moc"
