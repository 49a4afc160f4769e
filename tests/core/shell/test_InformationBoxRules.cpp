/*
 * Switches off one of the two warning boxes by its registry value name and checks the settings
 * record, the stored values and a second load, then checks the caption each box gets. Every data
 * row runs between init() and cleanup(), so it has a TestEnvironment of its own.
 */
#include "shell/InformationBoxRules.h"

#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "shell/Startup.h"
#include "text/TextTable.h"

#include "TestEnvironment.h"

#include <QtTest>

class TestInformationBoxRules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void switchOff_data();
    void switchOff();
    void caption_data();
    void caption();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

void TestInformationBoxRules::initTestCase()
{
    lw::text::setCurrentLanguage(lw::text::Language::English);
}

void TestInformationBoxRules::init()
{
    m_env = std::make_unique<TestEnvironment>();
}

void TestInformationBoxRules::cleanup()
{
    m_env.reset();
}

void TestInformationBoxRules::switchOff_data()
{
    QTest::addColumn<QString>("registryValue");
    QTest::addColumn<bool>("formatOn");
    QTest::addColumn<bool>("pictureOn");
    QTest::newRow("plain-text warning") << "isMsgForFormat" << false << true;
    QTest::newRow("picture warning") << "isMsgForPic" << true << false;
    QTest::newRow("name in another case") << "ISMSGFORFORMAT" << false << true;
    // A name that belongs to neither box still gets "0" stored, while both flags and both boxes'
    // own values stay on.
    QTest::newRow("another value") << "isMsgForSomething" << true << true;
}

void TestInformationBoxRules::switchOff()
{
    QFETCH(QString, registryValue);
    QFETCH(bool, formatOn);
    QFETCH(bool, pictureOn);

    // Start-up with both warnings on.
    QVERIFY(lw::reg::sSMTP.write("smtp.example.org"));
    // The server stored above keeps the load from asking for one, as no prompter stands ready to
    // answer here.
    lw::SettingsRecord settings;
    QCOMPARE(lw::startup::loadRegistrySettings(settings), lw::startup::Outcome::Continue);
    QVERIFY(settings.m_askForFormat);
    QVERIFY(settings.m_askForPicture);

    lw::switchOffInformationBox(registryValue, settings);
    QCOMPARE(settings.m_askForFormat, formatOn);
    QCOMPARE(settings.m_askForPicture, pictureOn);
    QCOMPARE(lw::readRegValue("Settings", registryValue), QString("0"));
    // The load has already written "1" for both missing values, so the box left alone reads "1"
    // here and not an empty text. In the row "ISMSGFORFORMAT" this also shows that the differently
    // spelled name reached the same value.
    QCOMPARE(lw::reg::isMsgForFormat.read(), QString(formatOn ? "1" : "0"));
    QCOMPARE(lw::reg::isMsgForPic.read(), QString(pictureOn ? "1" : "0"));

    // Every later start keeps it off.
    lw::SettingsRecord nextRun;
    QCOMPARE(lw::startup::loadRegistrySettings(nextRun), lw::startup::Outcome::Continue);
    QCOMPARE(nextRun.m_askForFormat, formatOn);
    QCOMPARE(nextRun.m_askForPicture, pictureOn);
}

void TestInformationBoxRules::caption_data()
{
    QTest::addColumn<QString>("registryValue");
    QTest::addColumn<QString>("caption");
    QTest::newRow("plain-text warning") << "isMsgForFormat" << "Information";
    QTest::newRow("picture warning") << "isMsgForPic" << "Warning : check the path !";
    QTest::newRow("picture warning in another case") << "ISMSGFORPIC" << "Warning : check the path !";
}

void TestInformationBoxRules::caption()
{
    QFETCH(QString, registryValue);
    QFETCH(QString, caption);
    QCOMPARE(lw::informationBoxCaption(registryValue), caption);
}

QTEST_GUILESS_MAIN(TestInformationBoxRules)
#include "test_InformationBoxRules.moc"
