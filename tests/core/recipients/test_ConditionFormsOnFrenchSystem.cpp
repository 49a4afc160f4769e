#include "database/JetSql.h"
#include "recipients/ConditionForms.h"

#include <QLocale>
#include <QtTest>

using lw::ConditionRow;
using lw::ConditionRows;
using namespace lw::condition;

namespace {

// The system locale is read when it is first used, after main has started: setting the
// environment while statics are built makes this whole program run on a French system.
const bool g_frenchSystem = [] {
    qputenv("LC_ALL", "fr_FR.UTF-8");
    qputenv("LANG", "fr_FR.UTF-8");
    return true;
}();

const QString S = QString(QChar(0x00A7));

QString st(const QString& field, int type, int op, const QString& value)
{
    return field + S + QString::number(type) + S + QString::number(op) + S + value;
}

} // namespace

// A stored condition travels in document files from machine to machine: what it means must not
// depend on the locale of the machine that reads it.
class TestConditionFormsOnFrenchSystem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void storedNumbersUseAPoint();
    void storedDatesReadAlike();
    void typedDatesFollowTheUsersLocale();
};

void TestConditionFormsOnFrenchSystem::initTestCase()
{
    QVERIFY(g_frenchSystem);
    QCOMPARE(QLocale::system().decimalPoint(), QStringLiteral(","));
}

void TestConditionFormsOnFrenchSystem::storedNumbersUseAPoint()
{
    QVERIFY(isStoredCondition(st("Score", lw::jet::kDouble, 0, "1.5")));
    QVERIFY(!isStoredCondition(st("Score", lw::jet::kDouble, 0, "1,5")));
    QCOMPARE(sqlFromStoredCondition(st("Score", lw::jet::kDouble, 0, "1.5")).params, QVariantList{1.5});

    // A French user types a decimal comma; the row and the stored form hold a point.
    const ConditionRows rows{ConditionRow::comparison("Score", lw::jet::kDouble, 0, "1,5")};
    QCOMPARE(toStoredCondition(rows), std::optional(st("Score", lw::jet::kDouble, 0, "1.5")));
    QCOMPARE(toSqlCondition(rows).params, QVariantList{1.5});
}

void TestConditionFormsOnFrenchSystem::storedDatesReadAlike()
{
    // Year first, as this program stores them, and month first, as the engine read older files.
    QCOMPARE(sqlFromStoredCondition(st("Born", lw::jet::kDate, 0, "2020-02-01")).params,
             QVariantList{"2020-02-01 00:00:00"});
    QCOMPARE(sqlFromStoredCondition(st("Born", lw::jet::kDate, 0, "01/02/2020")).params,
             QVariantList{"2020-01-02 00:00:00"});
}

void TestConditionFormsOnFrenchSystem::typedDatesFollowTheUsersLocale()
{
    const ConditionRows rows{ConditionRow::comparison("Born", lw::jet::kDate, 0, "01/02/2020")};
    QCOMPARE(toStoredCondition(rows), std::optional(st("Born", lw::jet::kDate, 0, "2020-02-01")));
    QCOMPARE(toSqlCondition(rows).params, QVariantList{"2020-02-01 00:00:00"});
}

QTEST_GUILESS_MAIN(TestConditionFormsOnFrenchSystem)
#include "test_ConditionFormsOnFrenchSystem.moc"
