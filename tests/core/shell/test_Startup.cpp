/*
 * Drives start-up through its reading of stored settings, its question for the SMTP server, its
 * refusal of an unusable settings file and its parsing of the command line. The loading cases
 * first store values or put something odd at the settings path, then call loadRegistrySettings()
 * on the shared appSettings() and compare the record, the stored values and what the
 * ScriptedPrompter was asked. Answers have to be queued before the load, in the order the boxes
 * come up. init() gives every row a new environment and a new record, so rows do not build on each
 * other.
 */
#include "shell/Startup.h"

#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include "ScriptedPrompter.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace lw;

namespace {

using Values = QMap<QString, QString>; // "Section/value" -> text

// Splits each key at its first slash: "Settings/nTipPos" becomes section "Settings" and name
// "nTipPos". A write that fails is recorded as a test failure and ends the loop.
void store(const Values& values)
{
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QString section = it.key().section('/', 0, 0);
        const QString name = it.key().section('/', 1);
        QVERIFY(writeRegValue(section, name, it.value()));
    }
}

// Every value start-up needs, so one case can change just the value it is about.
Values baseline()
{
    // With a server present the load asks nothing, which registryValues() relies on. Both box
    // values are "0" because a missing one loads as 1, so a row can tell a stored value from the
    // default.
    return {{"Settings/sSMTP", "mail.example.org"},
            {"Settings/isNotHtml", "0"},
            {"Settings/isSaveHeader", "1"},
            {"Settings/nMinInterval", "10"},
            {"Settings/nHourInterval", "1"},
            {"Settings/nMailInGroup", "25"},
            {"Settings/isMsgForPic", "0"},
            {"Settings/isMsgForFormat", "0"}};
}

// Reads one field of the record as text, so the cases fit in one table.
QString field(const SettingsRecord& s, const QString& name)
{
    // Flags and numbers both go through QString::number, so a flag reads "1" or "0" and can share
    // the text column "expected" with the numbers. The map is built once, on the first call.
    static const QMap<QString, std::function<QString(const SettingsRecord&)>> fields = {
        {"g_isViewTip", [](auto& r) { return QString::number(r.m_showTips); }},
        {"g_nTipPos", [](auto& r) { return QString::number(r.m_tipPosition); }},
        {"g_isHtml", [](auto& r) { return QString::number(r.m_html); }},
        {"g_isSaveHeader", [](auto& r) { return QString::number(r.m_saveHeader); }},
        {"g_strSendTestTo", [](auto& r) { return r.m_sendTestTo; }},
        {"g_strSMTP", [](auto& r) { return r.m_smtpServer; }},
        {"g_nSMTPPort", [](auto& r) { return QString::number(r.m_smtpPort); }},
        {"g_nMiliSecCheckConnect", [](auto& r) { return QString::number(r.m_connectCheckInterval); }},
        {"g_isUpdateDbDuringSending", [](auto& r) { return QString::number(r.m_updateDatabaseWhileSending); }},
        {"g_nMinInterval", [](auto& r) { return QString::number(r.m_minInterval); }},
        {"g_nHourInterval", [](auto& r) { return QString::number(r.m_hourInterval); }},
        {"g_nMailInGroup", [](auto& r) { return QString::number(r.m_mailsPerGroup); }},
        {"g_isMsgForPic", [](auto& r) { return QString::number(r.m_askForPicture); }},
        {"g_isMsgForFormat", [](auto& r) { return QString::number(r.m_askForFormat); }},
        {"g_strFromName", [](auto& r) { return r.m_fromName; }},
        {"g_strFromMail", [](auto& r) { return r.m_fromMail; }},
        {"g_isUseDynamicAttachment", [](auto& r) { return QString::number(r.m_dynamicAttachments); }},
        {"g_nEmailValidation", [](auto& r) { return QString::number(r.m_emailValidation); }},
    };
    // A name without an entry above yields an empty std::function, and calling that throws, so
    // every fieldName used in a row needs an entry in the map.
    return fields.value(name)(s);
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { text::setCurrentLanguage(text::Language::English); }
    void init();
    void cleanup() { m_env.reset(); }
    void registryValues_data();
    void registryValues();
    void smtpPrompt_data();
    void smtpPrompt();
    void promptRefusesAPortOutOfRange_data();
    void promptRefusesAPortOutOfRange();
    void settingsFileThatIsNoSettingsFileIsRefusedByName_data();
    void settingsFileThatIsNoSettingsFileIsRefusedByName();
    void recentFilesKeepTheirSlots();
    void commandLine_data();
    void commandLine();
    void commandLineSetsTheRunsSenderOnly();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

void TestStartup::init()
{
    // Assignment alone would build the new environment while an old one still lived. Resetting
    // first keeps two from overlapping; after cleanup() it does nothing.
    m_env.reset();
    m_env = std::make_unique<TestEnvironment>();
    // The record is shared by the whole process, so values loaded by an earlier row would
    // otherwise remain. The version info has to come second, since this assignment overwrites the
    // whole record.
    appSettings() = SettingsRecord{};
    startup::setVersionInfo(appSettings());
}

void TestStartup::registryValues_data()
{
    QTest::addColumn<Values>("changes");     // on top of the baseline; an empty text removes nothing but reads empty
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("writtenBack"); // "Section/value=text", or empty when nothing is checked

    QTest::newRow("tips shown when DontViewTip missing") << Values{} << "g_isViewTip" << "1" << "";
    // The stored value has the opposite sense of the field: "1" in DontViewTip gives 0 in
    // m_showTips.
    QTest::newRow("tips hidden by 1") << Values{{"Settings/DontViewTip", "1"}} << "g_isViewTip" << "0" << "";
    QTest::newRow("tip position") << Values{{"Settings/nTipPos", "12"}} << "g_nTipPos" << "12" << "";
    // A position out of range falls back to 0; it is not cut down to the nearest allowed one.
    QTest::newRow("tip position out of range") << Values{{"Settings/nTipPos", "99999"}} << "g_nTipPos" << "0" << "";
    QTest::newRow("html when isNotHtml 0") << Values{} << "g_isHtml" << "1" << "";
    QTest::newRow("plain text when isNotHtml 1") << Values{{"Settings/isNotHtml", "1"}} << "g_isHtml" << "0" << "";
    // The baseline holds "0" here, so the row overwrites it with an empty text to act as a missing
    // value. Like "yes" in the next row, it leaves HTML on; of the texts tried, "1" alone turns it
    // off.
    QTest::newRow("html when isNotHtml missing") << Values{{"Settings/isNotHtml", ""}} << "g_isHtml" << "1" << "";
    QTest::newRow("html when isNotHtml not a number") << Values{{"Settings/isNotHtml", "yes"}} << "g_isHtml" << "1" << "";
    QTest::newRow("header saved when isSaveHeader missing") << Values{{"Settings/isSaveHeader", ""}} << "g_isSaveHeader" << "1" << "";
    QTest::newRow("no header when isSaveHeader 0") << Values{{"Settings/isSaveHeader", "0"}} << "g_isSaveHeader" << "0" << "";
    QTest::newRow("test address") << Values{{"Settings/sSendTestTo", "me@example.org"}} << "g_strSendTestTo" << "me@example.org" << "";
    QTest::newRow("port defaults to 25") << Values{} << "g_nSMTPPort" << "25" << "";
    QTest::newRow("port from registry") << Values{{"Settings/nSMTPPort", "2525"}} << "g_nSMTPPort" << "2525" << "";
    // 70000 lies above 65535, the highest port, so the default 25 is taken.
    QTest::newRow("port out of range") << Values{{"Settings/nSMTPPort", "70000"}} << "g_nSMTPPort" << "25" << "";
    QTest::newRow("probe every second by default") << Values{} << "g_nMiliSecCheckConnect" << "1000" << "";
    // Zero is a setting of its own, the probe switched off, and must not be mistaken for a missing
    // value, which gives 1000.
    QTest::newRow("probe off") << Values{{"Settings/nMiliSecCheckConnect", "0"}} << "g_nMiliSecCheckConnect" << "0" << "";
    QTest::newRow("update off when missing") << Values{} << "g_isUpdateDbDuringSending" << "0" << "";
    QTest::newRow("update on with 1") << Values{{"Settings/isUpdateDbDuringSending", "1"}} << "g_isUpdateDbDuringSending" << "1" << "";
    // Any text switches this one on, unlike the box values below, where "2" means off.
    QTest::newRow("update on with any other text") << Values{{"Settings/isUpdateDbDuringSending", "x"}} << "g_isUpdateDbDuringSending" << "1" << "";
    QTest::newRow("minutes 7") << Values{{"Settings/nMinInterval", "7"}} << "g_nMinInterval" << "7" << "";
    // The default 5 replaces the unusable text in the store too, written with two digits as "05".
    // Missing hours likewise become "00".
    QTest::newRow("minutes not a number") << Values{{"Settings/nMinInterval", "abc"}} << "g_nMinInterval" << "5" << "Settings/nMinInterval=05";
    QTest::newRow("minutes missing") << Values{{"Settings/nMinInterval", ""}} << "g_nMinInterval" << "5" << "Settings/nMinInterval=05";
    QTest::newRow("hours missing") << Values{{"Settings/nHourInterval", ""}} << "g_nHourInterval" << "0" << "Settings/nHourInterval=00";
    QTest::newRow("group size") << Values{} << "g_nMailInGroup" << "25" << "Settings/nMailInGroup=25";
    // 99999999999 does not fit a 32-bit int. The result is the default 50, in the record and in
    // the store, just as for a missing or a negative size.
    QTest::newRow("group size overflow") << Values{{"Settings/nMailInGroup", "99999999999"}} << "g_nMailInGroup" << "50" << "Settings/nMailInGroup=50";
    QTest::newRow("group size missing") << Values{{"Settings/nMailInGroup", ""}} << "g_nMailInGroup" << "50" << "Settings/nMailInGroup=50";
    QTest::newRow("group size negative") << Values{{"Settings/nMailInGroup", "-3"}} << "g_nMailInGroup" << "50" << "Settings/nMailInGroup=50";
    QTest::newRow("picture box missing") << Values{{"Settings/isMsgForPic", ""}} << "g_isMsgForPic" << "1" << "Settings/isMsgForPic=1";
    // Text that is no number counts as missing: the box is on and the store is rewritten to "1".
    QTest::newRow("picture box x") << Values{{"Settings/isMsgForPic", "x"}} << "g_isMsgForPic" << "1" << "Settings/isMsgForPic=1";
    // Blanks around the number are ignored and the store ends up with the bare "1".
    QTest::newRow("picture box blanks around 1") << Values{{"Settings/isMsgForPic", " 1 "}} << "g_isMsgForPic" << "1" << "Settings/isMsgForPic=1";
    QTest::newRow("picture box 0") << Values{} << "g_isMsgForPic" << "0" << "Settings/isMsgForPic=0";
    // A number other than 1 turns the box off, but the stored "2" stays as it is and does not
    // become "0".
    QTest::newRow("picture box 2") << Values{{"Settings/isMsgForPic", "2"}} << "g_isMsgForPic" << "0" << "Settings/isMsgForPic=2";
    QTest::newRow("format box missing") << Values{{"Settings/isMsgForFormat", ""}} << "g_isMsgForFormat" << "1" << "Settings/isMsgForFormat=1";
    QTest::newRow("sender name") << Values{{"Header Default/sFromName", "Sales"}} << "g_strFromName" << "Sales" << "";
    QTest::newRow("sender address") << Values{{"Header Default/sFromMail", "s@example.org"}} << "g_strFromMail" << "s@example.org" << "";
    QTest::newRow("dynamic attachments off") << Values{} << "g_isUseDynamicAttachment" << "0" << "";
    QTest::newRow("dynamic attachments on") << Values{{"Options/isUseDynamicAttachment", "1"}} << "g_isUseDynamicAttachment" << "1" << "";
    // A missing value and a stored "1" both give 1, so it is the "0" row that proves the value is
    // read at all.
    QTest::newRow("validation kept when missing") << Values{} << "g_nEmailValidation" << "1" << "";
    QTest::newRow("validation off") << Values{{"Options/EmailValidation", "0"}} << "g_nEmailValidation" << "0" << "";
    QTest::newRow("validation on") << Values{{"Options/EmailValidation", "1"}} << "g_nEmailValidation" << "1" << "";
}

void TestStartup::registryValues()
{
    // The alias is needed: QMap<QString, QString> written out would be split at its comma into two
    // macro arguments.
    QFETCH(Values, changes);
    QFETCH(QString, fieldName);
    QFETCH(QString, expected);
    QFETCH(QString, writtenBack);
    Values values = baseline();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        values[it.key()] = it.value();
    // The row's changes have replaced the baseline's entries of the same key by now, so each value
    // is written once.
    store(values);

    // No answer is queued, and the check of asked() below makes sure that a load with a stored
    // server opens no box.
    ScriptedPrompter prompter;
    QCOMPARE(startup::loadRegistrySettings(appSettings()), startup::Outcome::Continue);
    QCOMPARE(prompter.asked().size(), 0);
    QCOMPARE(field(appSettings(), fieldName), expected);
    if (!writtenBack.isEmpty()) {
        // "Settings/nMinInterval=05" is cut at the equals sign into the key and the text "05"; the
        // key is then cut at its slash into section and name.
        const QString key = writtenBack.section('=', 0, 0);
        QCOMPARE(readRegValue(key.section('/', 0, 0), key.section('/', 1)), writtenBack.section('=', 1));
    }
}

void TestStartup::smtpPrompt_data()
{
    QTest::addColumn<QString>("answer"); // null: the box is cancelled
    QTest::addColumn<bool>("continues");
    QTest::addColumn<QString>("stored");
    QTest::newRow("host") << "smtp.example.org" << true << "smtp.example.org";
    QTest::newRow("host and port") << "smtp.example.org:587" << true << "smtp.example.org:587";
    // The address has colons of its own, and the brackets keep them apart from the one before the
    // port. The blanks outside are trimmed before the text is stored.
    QTest::newRow("IPv6 and port") << " [2001:db8::25]:2525 " << true << "[2001:db8::25]:2525";
    QTest::newRow("blanks around") << "  smtp.example.org  " << true << "smtp.example.org";
    // Trimming leaves nothing, so this ends like a cancelled box.
    QTest::newRow("blanks only") << "   " << false << "";
    QTest::newRow("cancelled") << QString() << false << "";
}

void TestStartup::smtpPrompt()
{
    QFETCH(QString, answer);
    QFETCH(bool, continues);
    QFETCH(QString, stored);
    // Nothing has been stored in this test, and the absent server is what makes the load ask.
    ScriptedPrompter prompter;
    prompter.answerText(answer);
    QCOMPARE(startup::loadRegistrySettings(appSettings()) == startup::Outcome::Continue, continues);
    QCOMPARE(reg::sSMTP.read(), stored);
    QCOMPARE(prompter.asked()[0].title, QString("SMTP SERVER"));
    QVERIFY(prompter.asked()[0].text.startsWith("Default SMTP server (For example : "));
    if (continues) {
        QCOMPARE(appSettings().m_smtpServer, stored);
        QCOMPARE(prompter.asked().size(), 1);
    } else {
        // The server question comes first and the closing message second. The check of
        // nMinInterval further down works because a full load writes "05" for a missing value; an
        // empty one shows that loading stopped at the question.
        QCOMPARE(prompter.asked().size(), 2);
        QCOMPARE(prompter.asked()[1].text,
                 QString("Application is about to be closed.\r\nYour SMTP Server must be declared!"));
        QCOMPARE(prompter.asked()[1].icon, Prompter::Icon::Exclamation);
        // Nothing else is written before the program ends.
        QCOMPARE(reg::nMinInterval.read(), QString());
    }
}

void TestStartup::settingsFileThatIsNoSettingsFileIsRefusedByName_data()
{
    // "kind" selects what the test puts at the settings path, and "reason" is a piece of text the
    // message must contain. A kind that the if chain does not name is built as the huge file.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("pipe") << "pipe"
                          << "is not a regular file";
    QTest::newRow("folder") << "folder"
                            << "is a folder";
    QTest::newRow("far larger than settings") << "huge"
                                              << "is larger than a settings file can be";
    QTest::newRow("link to itself") << "link loop"
                                    << "is a link that cannot be followed: it leads round in a loop";
    QTest::newRow("link to nothing") << "dangling link"
                                     << "which does not exist";
}

void TestStartup::settingsFileThatIsNoSettingsFileIsRefusedByName()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString path = m_env->settingsFile();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // The system calls take the path as bytes in the file system's encoding. The array is a local
    // of the test because the watchdog thread uses its data as well, up to the join.
    const QByteArray encoded = QFile::encodeName(path);
    if (kind == "pipe") {
        // Opening a pipe for reading blocks until somebody opens it for writing, so the load has
        // to recognise the pipe before it opens it.
        QCOMPARE(::mkfifo(encoded.constData(), 0600), 0);
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == "link loop") {
        // The link's target is its own bare file name, which is looked up in the link's folder and
        // so leads back to the link.
        QCOMPARE(::symlink(QFile::encodeName(QFileInfo(path).fileName()).constData(), encoded.constData()),
                 0);
    } else if (kind == "dangling link") {
        // The target is never created. Opening the link for writing would create it, which the
        // check for elsewhere.conf at the end would notice.
        QCOMPARE(
            ::symlink(QFile::encodeName(m_env->root() + "/elsewhere.conf").constData(), encoded.constData()),
            0);
    } else {
        // The text is a valid settings file with a server in it. Were it read in spite of its
        // size, no question would come and the server would be hidden.example.org.
        TestEnvironment::writeFile(path, "[Settings]\nsSMTP=hidden.example.org\n");
        QVERIFY(QFile::resize(path, 64LL * 1024 * 1024)); // sparse
    }
    // A reader left waiting on the pipe gets its end after two seconds, so the test ends.
    std::atomic_bool done{false};
    // Counts how often the watchdog found a reader on the pipe; anything above zero means the load
    // or the read after it got stuck there. Both variables are atomic because two threads use
    // them.
    std::atomic_int released{0};
    std::thread watchdog([&] {
        // Each round sleeps 50 ms before it looks. For the pipe, the first round that acts is the
        // one with waited at 2000, after 41 sleeps or about 2.05 seconds; for the other kinds the
        // thread just sleeps until done is set.
        for (int waited = 0; !done; waited += 50) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (waited < 2000 || kind != "pipe")
                continue;
            // With O_NONBLOCK this open fails when nobody reads the pipe, and the watchdog itself
            // cannot hang. When it succeeds there is a reader, and closing the descriptor again
            // gives that reader its end of file.
            const int fd = ::open(encoded.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ++released;
                ::close(fd);
            }
        }
    });

    // Said first; then the start goes on as a first start, with the settings in memory.
    ScriptedPrompter prompter;
    // Queued in the order the boxes appear: Ok for the message that refuses the file, then the
    // text for the server question.
    prompter.answer(Prompter::Answer::Ok);
    prompter.answerText("mail.example.org");
    QElapsedTimer clock;
    clock.start();
    // The results go into locals and are checked after the join. A failed QCOMPARE returns from
    // the function at once, and destroying a thread that is still joinable ends the whole program.
    const startup::Outcome outcome = startup::loadRegistrySettings(appSettings());
    const qint64 elapsed = clock.elapsed();
    // This read could wait on the pipe as well, so it too happens before the watchdog is told to
    // stop.
    const QString readBack = reg::sSMTP.read();
    done = true;
    watchdog.join();

    QCOMPARE(outcome, startup::Outcome::Continue);
    // The limit of 1000 ms lies well under the watchdog's two seconds, so a load that the watchdog
    // had to free cannot pass as a quick one.
    QVERIFY2(elapsed < 1000 && released == 0, qPrintable(QString::number(elapsed)));
    QVERIFY(prompter.asked().size() >= 2);
    const ScriptedPrompter::Asked said = prompter.asked().first();
    QVERIFY2(said.text.contains(path) && said.text.contains(reason), qPrintable(said.text));
    QCOMPARE(said.icon, Prompter::Icon::Exclamation);
    QCOMPARE(prompter.asked()[1].title, QString("SMTP SERVER"));
    QCOMPARE(appSettings().m_smtpServer, QString("mail.example.org"));
    QCOMPARE(readBack, QString("mail.example.org"));
    // The user's file is left as it was.
    struct stat info = {};
    // lstat describes the link itself. stat would follow it and fail for both the loop and the
    // missing target.
    QCOMPARE(::lstat(encoded.constData(), &info), 0);
    if (kind == "pipe") {
        QVERIFY(S_ISFIFO(info.st_mode));
    } else if (kind == "folder") {
        QVERIFY(S_ISDIR(info.st_mode) && QDir(path).isEmpty());
    } else if (kind.contains("link")) {
        // Neither replaced nor written through.
        QVERIFY(S_ISLNK(info.st_mode));
        // symLinkTarget() gives an absolute path, so the loop's relative target comes back as the
        // settings path itself.
        QCOMPARE(QFileInfo(path).symLinkTarget(),
                 kind == "link loop" ? path : m_env->root() + "/elsewhere.conf");
        QVERIFY(!QFileInfo::exists(m_env->root() + "/elsewhere.conf"));
    } else {
        QFile file(path);
        QVERIFY(S_ISREG(info.st_mode) && info.st_size == 64LL * 1024 * 1024 &&
                file.open(QIODevice::ReadOnly));
        // The text is 36 bytes long, so 40 bytes take in the first four zeros of the enlarged
        // part. This shows that neither the text nor what follows it was touched.
        QCOMPARE(file.read(40), QByteArray("[Settings]\nsSMTP=hidden.example.org\n").append(4, '\0'));
    }
    // Nothing may have appeared beside the settings file, hidden files included. QDir::System is
    // needed because pipes and broken links are left out of a listing without it.
    QCOMPARE(QDir(QFileInfo(path).absolutePath())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList{QFileInfo(path).fileName()});
}

void TestStartup::promptRefusesAPortOutOfRange_data()
{
    // The first answer is the same in both rows, a host with port 70000, so only the second one
    // varies.
    QTest::addColumn<QString>("secondAnswer"); // null: the box is cancelled
    QTest::addColumn<bool>("continues");
    QTest::newRow("then a usable port") << "smtp.example.org:587" << true;
    QTest::newRow("then cancelled") << QString() << false;
}

void TestStartup::promptRefusesAPortOutOfRange()
{
    QFETCH(QString, secondAnswer);
    QFETCH(bool, continues);
    ScriptedPrompter prompter;
    // One answer per box: the refused text, Ok for the message about it, then the reply to the
    // repeated question.
    prompter.answerText("smtp.example.org:70000");
    prompter.answer(Prompter::Answer::Ok);
    prompter.answerText(secondAnswer);
    QCOMPARE(startup::loadRegistrySettings(appSettings()) == startup::Outcome::Continue, continues);
    // Guards the indexes used below: question, message, question. The cancelled row has the
    // closing message as a fourth entry, which is why it is read with last().
    QVERIFY(prompter.asked().size() >= 3);
    // The port is refused where it is typed, with what was wrong, and the question comes again.
    QCOMPARE(prompter.asked()[1].kind, ScriptedPrompter::Asked::Kind::Message);
    QVERIFY2(prompter.asked()[1].text.contains("1 to 65535") &&
                 prompter.asked()[1].text.contains("smtp.example.org:70000"),
             qPrintable(prompter.asked()[1].text));
    QCOMPARE(prompter.asked()[1].icon, Prompter::Icon::Exclamation);
    QCOMPARE(prompter.asked()[2].kind, ScriptedPrompter::Asked::Kind::Input);
    QCOMPARE(prompter.asked()[2].title, QString("SMTP SERVER"));
    // The refused text must never reach the store: after a cancelled second box the value is still
    // empty.
    QCOMPARE(reg::sSMTP.read(), continues ? secondAnswer : QString());
    if (continues)
        QCOMPARE(appSettings().m_smtpServer, secondAnswer);
    else
        QCOMPARE(prompter.asked().last().text,
                 QString("Application is about to be closed.\r\nYour SMTP Server must be declared!"));
    // Nothing left over means that each queued answer met a box, so no expected question was
    // skipped.
    QCOMPARE(prompter.pendingAnswers(), 0);
}

void TestStartup::recentFilesKeepTheirSlots()
{
    // Only the second of four slots is filled. The empty ones stay in the list, so File2 is found
    // at index 1 and does not move to the front.
    QVERIFY(writeRegValue("Recent File List", "File2", "/home/u/mail/second.htm"));
    QCOMPARE(startup::readRecentFiles(), (QStringList{"", "/home/u/mail/second.htm", "", ""}));
}

void TestStartup::commandLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("integration");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<bool>("hasSender");
    QTest::addColumn<QString>("fromName");
    QTest::addColumn<QString>("fromMail");

    QTest::newRow("empty") << "" << "" << false << QStringList{} << false << "" << "";
    QTest::newRow("quoted path") << "\"/home/u/My Mail/offer.htm\"" << "/home/u/My Mail/offer.htm" << false
                                 << QStringList{} << false << "" << "";
    QTest::newRow("full integration")
        << "\"/home/u/offer.htm\" /f:Name;Email /a:Sales team <sales@example.org>" << "/home/u/offer.htm" << true
        << QStringList{"Name", "Email"} << true << "Sales team" << "sales@example.org";
    QTest::newRow("markers in capitals")
        << "\"/home/u/offer.htm\" /F:Name;Email /A:Sales team <sales@example.org>" << "/home/u/offer.htm" << true
        << QStringList{"Name", "Email"} << true << "Sales team" << "sales@example.org";
    // Without angle brackets the whole trimmed text after the marker is the address, and the name
    // becomes a fixed text.
    QTest::newRow("address without brackets")
        << "/home/u/offer.htm /f:Name /a: sales@example.org " << "/home/u/offer.htm" << true << QStringList{"Name"}
        << true << "No name specified" << "sales@example.org";
    // An empty list gives no fields at all, not one field with an empty name. The next row
    // differs: an empty piece between two names is kept, so "A;;B" gives three fields.
    QTest::newRow("empty field list") << "/home/u/offer.htm /f: /a:S <s@example.org>" << "/home/u/offer.htm" << true
                                      << QStringList{} << true << "S" << "s@example.org";
    QTest::newRow("empty pieces kept") << "/m.htm /f:A;;B /a:S <s@x.org>" << "/m.htm" << true
                                       << QStringList{"A", "", "B"} << true << "S" << "s@x.org";
    QTest::newRow("no sender") << "/m.htm /f:A;B" << "/m.htm" << true << QStringList{"A", "B"} << false << "" << "";
    // The sender marker counts only after the fields marker. Here everything before " /f:" becomes
    // the path, sender text included, and hasSender stays false.
    QTest::newRow("sender marker before fields") << "/m.htm /a:S <s@x.org> /f:A" << "/m.htm /a:S <s@x.org>" << true
                                                 << QStringList{"A"} << false << "" << "";
    // A marker may stand at the very start of the line; the path is then empty and integration is
    // still on.
    QTest::newRow("fields marker first") << "/f:A /a:S <s@x.org>" << "" << true << QStringList{"A"} << true << "S"
                                         << "s@x.org";
    // Without the closing bracket the address runs to the end of the line.
    QTest::newRow("bracket never closed") << "/m.htm /f:A /a:S <s@x.org" << "/m.htm" << true << QStringList{"A"}
                                          << true << "S" << "s@x.org";
    QTest::newRow("quotes kept in sender") << "/m.htm /f:A /a:\"Sales\" <s@x.org>" << "/m.htm" << true
                                           << QStringList{"A"} << true << "\"Sales\"" << "s@x.org";

    // <dir> holds F:/letters/june.htm, say "hi".htm, my letters/june 2026.htm and offer.htm.
    QTest::newRow("document in a folder named F:")
        << "<dir>/F:/letters/june.htm"
        << "<dir>/F:/letters/june.htm" << false << QStringList{} << false << ""
        << "";
    QTest::newRow("same document, quoted")
        << "\"<dir>/F:/letters/june.htm\""
        << "<dir>/F:/letters/june.htm" << false << QStringList{} << false << ""
        << "";
    // These quotes are part of the file's name and do not enclose the path, so they must stay,
    // whereas the pair around the whole path in the row above is removed.
    QTest::newRow("document whose name holds quotes")
        << "<dir>/say \"hi\".htm"
        << "<dir>/say \"hi\".htm" << false << QStringList{} << false << ""
        << "";
    QTest::newRow("document whose name holds blanks")
        << "<dir>/my letters/june 2026.htm"
        << "<dir>/my letters/june 2026.htm" << false << QStringList{} << false << ""
        << "";
    // The path contains "/F:", which looks like the fields marker in capitals. The line must be
    // divided at the later " /f:", or the path would end at the folder.
    QTest::newRow("integration, document in a folder named F:")
        << "<dir>/F:/letters/june.htm /f:Name;Email /a:S <s@x.org>"
        << "<dir>/F:/letters/june.htm" << true << QStringList{"Name", "Email"} << true << "S"
        << "s@x.org";
    QTest::newRow("integration, document whose name holds quotes")
        << "<dir>/say \"hi\".htm /F:Name"
        << "<dir>/say \"hi\".htm" << true << QStringList{"Name"} << false << ""
        << "";
    QTest::newRow("integration, existing document quoted")
        << "\"<dir>/offer.htm\" /f:Name;Email /a:Sales team <sales@example.org>"
        << "<dir>/offer.htm" << true << QStringList{"Name", "Email"} << true << "Sales team"
        << "sales@example.org";
}

void TestStartup::commandLine()
{
    QFETCH(QString, line);
    QFETCH(QString, path);
    QFETCH(bool, integration);
    QFETCH(QStringList, fields);
    QFETCH(bool, hasSender);
    QFETCH(QString, fromName);
    QFETCH(QString, fromMail);
    const QTemporaryDir dir;
    for (const char* name :
         {"F:/letters/june.htm", "say \"hi\".htm", "my letters/june 2026.htm", "offer.htm"})
        TestEnvironment::writeFile(dir.filePath(name), "<p>Dear [Name]</p>");
    // The temporary folder's name is not known when the rows are built, so the placeholder is
    // filled in here, in the input and in the expected path alike.
    line.replace("<dir>", dir.path());
    path.replace("<dir>", dir.path());
    const startup::CommandLine cmd = startup::parseCommandLine(line);
    QCOMPARE(cmd.documentPath, path);
    QCOMPARE(cmd.integration, integration);
    QCOMPARE(cmd.fields, fields);
    QCOMPARE(cmd.hasSender, hasSender);
    QCOMPARE(cmd.fromName, fromName);
    QCOMPARE(cmd.fromMail, fromMail);
}

void TestStartup::commandLineSetsTheRunsSenderOnly()
{
    store(baseline());
    // A stored sender that differs from the command line's, so the check further down can tell
    // whether applying the line wrote to the store.
    QVERIFY(reg::sFromName.write("Registry name"));
    QVERIFY(startup::loadRegistrySettings(appSettings()) == startup::Outcome::Continue);
    startup::applyCommandLine(appSettings(), startup::parseCommandLine(
                                           startup::commandLineText({"letterwind", "/tmp/a.htm", "/f:A", "/a:KVD", "<k@x.org>"})));
    QVERIFY(appSettings().m_integration);
    QCOMPARE(appSettings().m_fromName, QString("KVD"));
    QCOMPARE(appSettings().m_fromMail, QString("k@x.org"));
    QCOMPARE(reg::sFromName.read(), QString("Registry name"));

    // Without integration the registry's sender stays.
    appSettings().m_fromName = "Registry name";
    // A line without markers must also clear the integration flag, which the first call had set in
    // this same record.
    startup::applyCommandLine(appSettings(), startup::parseCommandLine("/tmp/a.htm"));
    QVERIFY(!appSettings().m_integration);
    QCOMPARE(appSettings().m_fromName, QString("Registry name"));
}

// Runs the tests on a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestStartup)
#include "test_Startup.moc"
