/*
 * Checks which sending and header options are accepted, what is stored for them, and in which
 * order the registry values are written. A test fills the global appSettings(), calls a function
 * from options, and compares both the record and the entries of a RegistryWriteLog. Comparing
 * whole lists of entries pins the order and also shows that nothing else was written. Values a
 * test writes as its own preparation must go in before the log is created, and the log is cleared
 * between two calls in one test.
 */
#include "settings/OptionsRules.h"

#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"

#include "RegistryWriteLog.h"
#include "TestEnvironment.h"

#include <QTest>

using namespace lw;

// init() and cleanup() run around every test and every data row, so registry values and settings
// do not pass from one row to the next.
class TestOptionsRules : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_env.reset(); }
    void pauseEntries();
    void checkSendOptions_data();
    void checkSendOptions();
    void setUpStoresItsValuesInOrder();
    void setUpStoresTheCheckedGroupSize_data();
    void setUpStoresTheCheckedGroupSize();
    void setUpRefusesWhatTheCheckRefuses_data();
    void setUpRefusesWhatTheCheckRefuses();
    void pauseWithoutEntryKeepsItsValue_data();
    void pauseWithoutEntryKeepsItsValue();
    void generalStoresItsValuesInOrder();
    void integrationModeNeverStoresTheCommandLineSender();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

void TestOptionsRules::init()
{
    // Destroys an old environment before a new one is built; a plain assignment would build the
    // new one first.
    m_env.reset();
    m_env = std::make_unique<TestEnvironment>();
    appSettings() = SettingsRecord{};
}

void TestOptionsRules::pauseEntries()
{
    // The argument is the last entry, not the number of entries: 12 gives the 13 texts "00" to
    // "12". The position of an entry therefore equals its value.
    const QStringList hours = options::pauseEntries(options::kLastPauseHour);
    QCOMPARE(hours.size(), 13);
    QCOMPARE(hours.first(), QString("00"));
    QCOMPARE(hours[9], QString("09"));
    QCOMPARE(hours.last(), QString("12"));
    const QStringList minutes = options::pauseEntries(options::kLastPauseMinute);
    QCOMPARE(minutes.size(), 25);
    QCOMPARE(minutes.last(), QString("24"));
}

void TestOptionsRules::checkSendOptions_data()
{
    QTest::addColumn<QString>("smtp");
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "smtp.example.org" << "50" << true;
    // The group size is rounded before its range is checked, so 2.5 counts as 2.
    QTest::newRow("fraction rounds") << "smtp.example.org" << "2.5" << true;
    QTest::newRow("leading blank") << "smtp.example.org" << " 7" << true;
    QTest::newRow("one") << "smtp.example.org" << "1" << true;
    QTest::newRow("zero") << "smtp.example.org" << "0" << false;
    // Halves go to the even neighbour: 0.5 becomes 0, which is below the smallest group of 1.
    QTest::newRow("half rounds to zero") << "smtp.example.org" << "0.5" << false;
    QTest::newRow("negative") << "smtp.example.org" << "-3" << false;
    QTest::newRow("empty group") << "smtp.example.org" << "" << false;
    QTest::newRow("not a number") << "smtp.example.org" << "abc" << false;
    // The whole text must be a number; a valid start such as 12 is not enough.
    QTest::newRow("number then text") << "smtp.example.org" << "12abc" << false;
    // The group size has to fit a signed 16-bit number, so 32767 in the next row is the last one
    // accepted.
    QTest::newRow("beyond 16 bits") << "smtp.example.org" << "40000" << false;
    QTest::newRow("largest") << "smtp.example.org" << "32767" << true;
    QTest::newRow("empty host") << "" << "50" << false;
    // A host of blanks counts as empty.
    QTest::newRow("blank host") << "   " << "50" << false;
}

void TestOptionsRules::checkSendOptions()
{
    QFETCH(QString, smtp);
    QFETCH(QString, group);
    QFETCH(bool, valid);
    QCOMPARE(options::validateSendOptions(smtp, group), valid);
}

void TestOptionsRules::setUpStoresItsValuesInOrder()
{
    RegistryWriteLog log;
    SettingsRecord& s = appSettings();
    // The blanks around the host are there to be trimmed: neither the registry nor the record may
    // keep them. Pauses go to the registry with two digits, so 5 becomes 05, while the record
    // holds the plain number.
    QVERIFY(options::applySendOptions(s, {" smtp.example.org ", "20", 5, 0, true, false}));
    // The group size is the value start-up reads as nMailInGroup; names ignore case.
    QCOMPARE(log.entries(), (QStringList{
                                "Settings\\sSMTP=smtp.example.org",
                                "Settings\\nMailInGroup=20",
                                "Settings\\nMinInterval=05",
                                "Settings\\nHourInterval=00",
                                "Settings\\isUpdateDbDuringSending=1",
                                "Options\\EmailValidation=0",
                            }));
    QCOMPARE(s.m_smtpServer, QString("smtp.example.org"));
    QCOMPARE(s.m_mailsPerGroup, 20);
    QCOMPARE(s.m_minInterval, 5);
    QCOMPARE(s.m_hourInterval, 0);
    QVERIFY(s.m_updateDatabaseWhileSending);
    QCOMPARE(s.m_emailValidation, 0);

    // Without this, the entries of the first call would still stand in front and mid(2) below
    // would cut in the wrong place.
    log.clear();
    // Uses the last entry of both pause lists, 24 minutes and 12 hours, and the opposite of both
    // switches.
    QVERIFY(options::applySendOptions(s, {"smtp.example.org", "20", 24, 12, false, true}));
    // Skips the host and the group size, which are the same as in the first call.
    QCOMPARE(log.entries().mid(2), (QStringList{
                                       "Settings\\nMinInterval=24",
                                       "Settings\\nHourInterval=12",
                                       "Settings\\isUpdateDbDuringSending=0",
                                       "Options\\EmailValidation=1",
                                   }));
}

void TestOptionsRules::setUpStoresTheCheckedGroupSize_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");
    // Together with the next row this tells rounding to even from rounding up: 2.5 would give 3 if
    // halves went up, while 3.5 gives 4 either way.
    QTest::newRow("2.5 to even") << "2.5" << 2;
    QTest::newRow("3.5 to even") << "3.5" << 4;
    QTest::newRow("leading blank") << " 7" << 7;
    QTest::newRow("trailing blank") << "9 " << 9;
}

void TestOptionsRules::setUpStoresTheCheckedGroupSize()
{
    QFETCH(QString, typed);
    QFETCH(int, stored);
    QVERIFY(options::applySendOptions(appSettings(), {"smtp.example.org", typed, 5, 0, false, true}));
    QCOMPARE(appSettings().m_mailsPerGroup, stored);
    // The registry gets the number that was checked, not the typed text: "2.5" is stored as "2",
    // the same as in the record.
    QCOMPARE(reg::nMailInGroup.read(), QString::number(stored));
}

void TestOptionsRules::setUpRefusesWhatTheCheckRefuses_data()
{
    QTest::addColumn<QString>("smtp");
    QTest::addColumn<QString>("group");
    QTest::newRow("cleared host") << "" << "50";
    QTest::newRow("blank host") << " \t" << "50";
    QTest::newRow("zero group") << "smtp.example.org" << "0";
    QTest::newRow("pasted text") << "smtp.example.org" << "fifty";
    QTest::newRow("out of range") << "smtp.example.org" << "40000";
    // In the port rows the group size is valid, so only the port after the colon can be the cause
    // of the refusal. Ports run from 1 to 65535.
    QTest::newRow("port beyond 65535") << "smtp.example.org:70000" << "50";
    QTest::newRow("port zero") << "smtp.example.org:0" << "50";
    QTest::newRow("port not a number") << "smtp.example.org:smtp" << "50";
}

void TestOptionsRules::setUpRefusesWhatTheCheckRefuses()
{
    QFETCH(QString, smtp);
    QFETCH(QString, group);
    SettingsRecord& s = appSettings();
    // Old values that differ from every input row, so that any partial change would show.
    s.m_smtpServer = "old.example.org";
    s.m_mailsPerGroup = 50;
    RegistryWriteLog log;
    QVERIFY(!options::applySendOptions(s, {smtp, group, 5, 0, true, true}));
    // Everything is checked before anything is written. In the row with group 0 the host is valid
    // and would be written first, yet it must not appear either.
    QVERIFY(log.entries().isEmpty());
    QCOMPARE(s.m_smtpServer, QString("old.example.org"));
    QCOMPARE(s.m_mailsPerGroup, 50);
    // The call asked for true; the record must still hold the default from init().
    QVERIFY(!s.m_updateDatabaseWhileSending);
}

void TestOptionsRules::pauseWithoutEntryKeepsItsValue_data()
{
    // The value -1 is turned into an empty optional further down.
    QTest::addColumn<int>("minutes"); // -1: no selection
    QTest::addColumn<int>("hours");
    QTest::newRow("no minute entry") << -1 << 2;
    QTest::newRow("no hour entry") << 10 << -1;
    // The lists end at 24 minutes and 12 hours, so 30 and 13 are real numbers that match no entry.
    QTest::newRow("minutes beyond the list") << 30 << 2;
    QTest::newRow("hours beyond the list") << 10 << 13;
}

void TestOptionsRules::pauseWithoutEntryKeepsItsValue()
{
    QFETCH(int, minutes);
    QFETCH(int, hours);
    SettingsRecord& s = appSettings();
    s.m_minInterval = 30; // written by another program: no entry of the list
    s.m_hourInterval = 20;
    // Only negative numbers become "no selection". Values beyond the list are passed on as they
    // are, so the range check itself is tested.
    auto selection = [](int v) { return v < 0 ? std::nullopt : std::optional<int>(v); };
    RegistryWriteLog log;
    // A pause without an entry is no reason to refuse: the call succeeds and the other options are
    // stored.
    QVERIFY(options::applySendOptions(
        s, {"smtp.example.org", "5", selection(minutes), selection(hours), true, true}));
    // The limits are written out as numbers, so a change of the list ends in the options code
    // makes this test fail.
    const bool minuteKept = minutes < 0 || minutes > 24;
    const bool hourKept = hours < 0 || hours > 12;
    QCOMPARE(s.m_minInterval, minuteKept ? 30 : minutes);
    QCOMPARE(s.m_hourInterval, hourKept ? 20 : hours);
    QCOMPARE(log.entries().filter("nMinInterval").isEmpty(), minuteKept);
    QCOMPARE(log.entries().filter("nHourInterval").isEmpty(), hourKept);
    // A full call writes 6 values and each kept pause leaves one out. With no minute entry and 2
    // hours, the minutes stay at 30, the hours become 2 and 5 values are written.
    QCOMPARE(log.entries().size(), 6 - int(minuteKept) - int(hourKept));
}

void TestOptionsRules::generalStoresItsValuesInOrder()
{
    RegistryWriteLog log;
    SettingsRecord& s = appSettings();
    // Starts as the opposite of the expected result. The option and the registry value say "not
    // HTML", while the record says "HTML", so true is stored as 1 and makes m_html false.
    s.m_html = true;
    QVERIFY(options::applyHeaderOptions(s, {"Sales", "sales@example.org", true, true, "test@example.org"}));
    QCOMPARE(log.entries(), (QStringList{
                                "Header Default\\sFromName=Sales",
                                "Header Default\\sFromMail=sales@example.org",
                                "Settings\\isNotHtml=1",
                                "Settings\\isSaveHeader=1",
                                "Settings\\sSendTestTo=test@example.org",
                            }));
    QVERIFY(!s.m_html);
    QVERIFY(s.m_saveHeader);
    QCOMPARE(s.m_fromName, QString("Sales"));
    QCOMPARE(s.m_fromMail, QString("sales@example.org"));
    QCOMPARE(s.m_sendTestTo, QString("test@example.org"));

    log.clear();
    // An empty test address is written as an empty value and not skipped, so the user can clear
    // it.
    QVERIFY(options::applyHeaderOptions(s, {"Sales", "sales@example.org", false, false, ""}));
    QCOMPARE(log.entries().mid(2), (QStringList{"Settings\\isNotHtml=0", "Settings\\isSaveHeader=0",
                                                "Settings\\sSendTestTo="}));
    QVERIFY(s.m_html);
}

void TestOptionsRules::integrationModeNeverStoresTheCommandLineSender()
{
    // Written before the log exists, so these two do not appear among its entries.
    QVERIFY(reg::sFromName.write("Stored name"));
    QVERIFY(reg::sFromMail.write("stored@example.org"));
    SettingsRecord& s = appSettings();
    s.m_integration = true;
    s.m_fromName = "Command line";
    s.m_fromMail = "cmd@example.org";
    s.m_sendTestTo = "test@example.org";
    RegistryWriteLog log;
    // The typed, stored and command-line senders all differ, so each check below shows which
    // source a value came from.
    QVERIFY(options::applyHeaderOptions(s, {"Typed", "typed@example.org", true, false, "other@example.org"}));
    // The sender is not written at all, but the test address is: with the value already in the
    // record, not the typed one.
    QCOMPARE(log.entries(), (QStringList{"Settings\\isNotHtml=1", "Settings\\isSaveHeader=0",
                                         "Settings\\sSendTestTo=test@example.org"}));
    QCOMPARE(reg::sFromName.read(), QString("Stored name"));
    QCOMPARE(reg::sFromMail.read(), QString("stored@example.org"));
    // The record keeps the command-line sender for this run; the typed one is dropped.
    QCOMPARE(s.m_fromName, QString("Command line"));
    QCOMPARE(s.m_fromMail, QString("cmd@example.org"));
    QCOMPARE(s.m_sendTestTo, QString("test@example.org"));
}

QTEST_GUILESS_MAIN(TestOptionsRules)
#include "test_OptionsRules.moc"
