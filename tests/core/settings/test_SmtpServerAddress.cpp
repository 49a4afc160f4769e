/*
 * Checks how a mail server typed as one text is split into host and port, and how it is shown
 * again. fromText() is the strict way for typed input: it gives a server, or nothing and a message
 * in problem. smtpServerOf() is the lenient way for stored settings: it gives a server even for
 * text that fromText() refuses, so that the display can show what is wrong.
 */
#include "settings/SmtpServerAddress.h"

#include "settings/SettingsRecord.h"

#include <QTest>

using namespace lw;

class TestSmtpServerAddress : public QObject
{
    Q_OBJECT

private slots:
    void typedText_data();
    void typedText();
    void portOutOfRangeIsRefused_data();
    void portOutOfRangeIsRefused();
    void formWithoutAHostIsRefused_data();
    void formWithoutAHostIsRefused();
    void serverOfTheSettings_data();
    void serverOfTheSettings();
};

void TestSmtpServerAddress::typedText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port"); // with 25 as the port when none is typed
    QTest::addColumn<QString>("shown");
    QTest::newRow("host alone") << "smtp.example.org" << "smtp.example.org" << 25 << "smtp.example.org, port 25";
    QTest::newRow("host and port") << "smtp.example.org:587" << "smtp.example.org" << 587
                                   << "smtp.example.org, port 587";
    QTest::newRow("blanks around") << "  smtp.example.org:587 " << "smtp.example.org" << 587
                                   << "smtp.example.org, port 587";
    QTest::newRow("address and port") << "127.0.0.1:2525" << "127.0.0.1" << 2525 << "127.0.0.1, port 2525";
    // The port is read as a decimal number, so the leading zero has no effect and the display
    // shows 587.
    QTest::newRow("leading zero") << "127.0.0.1:0587" << "127.0.0.1" << 587 << "127.0.0.1, port 587";
    QTest::newRow("highest port") << "mx.example.org:65535" << "mx.example.org" << 65535
                                  << "mx.example.org, port 65535";
    // An IPv6 address contains colons itself, so brackets mark where it ends. The host is kept
    // without them, and the display puts them back.
    QTest::newRow("IPv6 with port") << "[2001:db8::1]:587" << "2001:db8::1" << 587 << "[2001:db8::1], port 587";
    QTest::newRow("IPv6 in brackets") << "[::1]"
                                      << "::1" << 25 << "[::1], port 25";
}

void TestSmtpServerAddress::typedText()
{
    QFETCH(QString, typed);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, shown);
    // Starting with a marker text proves that a successful call leaves the message alone; an empty
    // start could not show whether it was cleared.
    QString problem = "untouched";
    const auto server = SmtpServerAddress::fromText(typed, 25, &problem);
    QVERIFY(server);
    QCOMPARE(server->host, host);
    QCOMPARE(server->port, port);
    QCOMPARE(server->toDisplayString(), shown);
    QCOMPARE(problem, QString("untouched"));
}

// Valid ports run from 1 to 65535, so 0 and 65536 are the nearest refused values on either side.
void TestSmtpServerAddress::portOutOfRangeIsRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("zero") << "smtp.example.org:0";
    QTest::newRow("beyond 65535") << "smtp.example.org:65536";
    // Twenty digits do not fit a 64-bit integer, so the conversion itself fails; this must be
    // refused like a port that is merely too large.
    QTest::newRow("far beyond") << "smtp.example.org:99999999999999999999";
    QTest::newRow("negative") << "smtp.example.org:-25";
    QTest::newRow("not a number") << "smtp.example.org:smtp";
    // A colon announces a port, so an empty one is an error and does not fall back to the default
    // of 25.
    QTest::newRow("nothing after the colon") << "smtp.example.org:";
    // Blanks are dropped around the whole text only, not inside it.
    QTest::newRow("blank before the port") << "smtp.example.org: 587";
    QTest::newRow("IPv6 port beyond 65535") << "[::1]:70000";
    QTest::newRow("IPv6 nothing after the colon") << "[::1]:";
}

void TestSmtpServerAddress::portOutOfRangeIsRefused()
{
    // The message quotes the text without the blanks around it, which is why the check trims it
    // too.
    QFETCH(QString, typed);
    QString problem;
    QVERIFY(!SmtpServerAddress::fromText(typed, 25, &problem));
    // The message says what is wrong, what is expected and what was typed.
    QVERIFY2(problem.contains("port") && problem.contains("1 to 65535") && problem.contains(typed.trimmed()),
             qPrintable(problem));
}

// These texts fail because of the host part or the overall form, although several of them end in a
// valid port. They get a different message from the port errors, one that explains the form.
void TestSmtpServerAddress::formWithoutAHostIsRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("port alone") << ":25";
    // Without brackets the port cannot be told from the last group of the address: "::1:2525" is a
    // complete IPv6 address in itself. So any unbracketed IPv6 text is refused instead of guessed
    // at.
    QTest::newRow("IPv6 loopback and port") << "::1:2525";
    QTest::newRow("IPv6 and port") << "2001:db8::1:587";
    QTest::newRow("bare IPv6") << "2001:db8::25";
    QTest::newRow("web address") << "smtp://h:25";
    QTest::newRow("empty brackets") << "[]:25";
    QTest::newRow("brackets not closed") << "[::1:25";
    QTest::newRow("text after the brackets") << "[::1]x";
    QTest::newRow("blank inside") << "smtp example.org:25";
    QTest::newRow("blank inside the brackets") << "[ ::1]:25";
}

void TestSmtpServerAddress::formWithoutAHostIsRefused()
{
    QFETCH(QString, typed);
    QString problem;
    QVERIFY(!SmtpServerAddress::fromText(typed, 25, &problem));
    // The message gives the rule, with the IPv6 form, and what was typed.
    QVERIFY2(problem.contains("smtp.example.com:587") && problem.contains("IPv6 address goes in brackets") &&
                 problem.contains("[2001:db8::1]:587") && problem.endsWith(" : " + typed),
             qPrintable(problem));
}

// The stored text may not have gone through fromText(), so the rows include values it would
// refuse. A port within the text takes precedence over the separate port setting, and that setting
// counts as 25 when it is 0.
void TestSmtpServerAddress::serverOfTheSettings_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("nSMTPPort");
    QTest::addColumn<QString>("shown");
    QTest::newRow("port of the settings") << "smtp.example.org" << 2525 << "smtp.example.org, port 2525";
    QTest::newRow("typed port wins") << "127.0.0.1:587" << 25 << "127.0.0.1, port 587";
    QTest::newRow("unset port is 25") << "smtp.example.org" << 0 << "smtp.example.org, port 25";
    // The bad number is kept and shown as it is, not replaced by 25, so the user can see the
    // mistake.
    QTest::newRow("typed elsewhere out of range") << "smtp.example.org:70000" << 25
                                                  << "smtp.example.org, port 70000";
    // A port that does not fit a number is shown as text in quotes. An empty port after the colon
    // therefore appears as a pair of quotes with nothing between them.
    QTest::newRow("typed elsewhere not a number")
        << "smtp.example.org:smtp" << 25 << "smtp.example.org, port \"smtp\"";
    QTest::newRow("typed elsewhere with blanks around")
        << "  smtp.example.org:smtp  " << 25 << "smtp.example.org, port \"smtp\"";
    QTest::newRow("typed elsewhere too long")
        << "smtp.example.org:99999999999999999999" << 25 << "smtp.example.org, port \"99999999999999999999\"";
    QTest::newRow("typed elsewhere nothing after the colon")
        << "smtp.example.org:" << 25 << "smtp.example.org, port \"\"";
    // The text is not split at its last colon, which would make 25 the port. The whole of it is
    // the host, and the port comes from the settings.
    QTest::newRow("stored bare IPv6 still tried") << "2001:db8::25" << 2525 << "[2001:db8::25], port 2525";
    // Blanks around make the trimmed text a copy of its own, which the port is read from.
    QTest::newRow("out of range, blanks around")
        << "  smtp.example.org:70000 " << 25 << "smtp.example.org, port 70000";
}

void TestSmtpServerAddress::serverOfTheSettings()
{
    QFETCH(QString, stored);
    QFETCH(int, nSMTPPort);
    QFETCH(QString, shown);
    SettingsRecord s;
    s.m_smtpServer = stored;
    s.m_smtpPort = nSMTPPort;
    // The result is used directly, without a check, because smtpServerOf() returns a server and
    // not an optional.
    QCOMPARE(smtpServerOf(s).toDisplayString(), shown);
}

QTEST_GUILESS_MAIN(TestSmtpServerAddress)
#include "test_SmtpServerAddress.moc"
