/*
 * Tests SmtpMailer at two levels. With a FakeMailTransport in place of the network, tests look at
 * the recorded jobs: what is refused, how headers come out, the order of events and whether the
 * connection is kept. The others use real sockets, against SmtpTestServer, the small
 * MailRefusingServer or a listener that stays silent, and compare the mailer's signals with what
 * the server saw. Outcomes arrive through the event loop, so a spy or log has to be connected
 * before sending and the test must then wait. Where the end of a message is held, lastEndHold() is
 * read right after sendComposed(), before a later message changes it.
 */
#include "sending/SmtpMailer.h"

#include "FakeMailTransport.h"
#include "ReceivedMail.h"
#include "SmtpTestServer.h"
#include "TestEnvironment.h"
#include "common/ProgramFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

using lw::SmtpMailer;

namespace {

// An upper limit and no delay: QSignalSpy::wait returns as soon as the signal comes, so a generous
// value costs time only when a test fails.
constexpr int kSendTimeoutMs = 30000;

// Every event of a component, in the order it came.
struct EventLog
{
    // Entries are a kind, a colon and the text, such as "progress:50" or "finished:ok"; "success"
    // stands alone. Tests filter by these prefixes and compare whole lists, so a changed prefix
    // has to change in them as well.
    QStringList events;

    // The lambdas capture this, so the connections write to this very object. A copy of the log
    // would receive nothing.
    explicit EventLog(SmtpMailer& mail)
    {
        QObject::connect(&mail, &SmtpMailer::statusChanged, [this](const QString& s) { events << "status:" + s; });
        QObject::connect(&mail, &SmtpMailer::progress,
                         [this](qint32 p) { events << "progress:" + QString::number(p); });
        QObject::connect(&mail, &SmtpMailer::sendSucceeded, [this] { events << "success"; });
        QObject::connect(&mail, &SmtpMailer::sendFailed,
                         [this](const QString& e) { events << "failed:" + e; });
        QObject::connect(&mail, &SmtpMailer::sendFinished,
                         [this](bool ok) { events << (ok ? "finished:ok" : "finished:failed"); });
    }
    // Picks the status entries in their order and cuts the seven characters of "status:", so
    // "status:250 first" becomes "250 first".
    QStringList statusLines() const
    {
        QStringList lines;
        for (const QString& e : events)
            if (e.startsWith("status:"))
                lines << e.mid(7);
        return lines;
    }
};

// Gives a message that can be sent as it stands; tests then overwrite the one or two fields they
// are about. The address check level, login and certificates are not set here and keep the
// mailer's own defaults.
void setUpMessage(SmtpMailer& mail, const QString& host, int port)
{
    mail.m_smtpHost = host;
    mail.m_smtpPort = port;
    mail.m_senderAddress = "team@example.org";
    mail.m_senderName = "Letterwind Team";
    mail.m_replyTo = "team@example.org";
    mail.m_recipient = "ann@example.org";
    mail.m_subject = "Spring news";
    mail.m_body = "<p>Hello Ann</p>";
    mail.m_html = true;
}

// The account's login, as the SMTP account dialog gives it.
void logIn(SmtpMailer& mail, const QString& name, const QString& password)
{
    // The switch is separate from name and password, so a test can turn the login off later and
    // leave the rest as it is.
    mail.m_useLogin = true;
    mail.m_loginName = name;
    mail.m_loginPassword = password;
}

// Sends and waits for the outcome; true when the component reported success.
bool sendAndWait(SmtpMailer& mail)
{
    // False covers three cases: send() refused the message, the outcome was a failure, or none
    // came in time. Only the first leaves a warning in the output; a test that must know the
    // reason uses failureOf() or an EventLog.
    QSignalSpy finished(&mail, &SmtpMailer::sendFinished);
    if (!mail.send()) {
        qWarning() << "refused:" << mail.lastError();
        return false;
    }
    if (!finished.wait(kSendTimeoutMs))
        return false;
    return finished.first().first().toBool();
}

// Sends and waits for the outcome; the explanation of a failure, empty on success.
QString failureOf(SmtpMailer& mail)
{
    // The empty string means success, so callers compare with QString() and a failing comparison
    // prints the reason. A message refused by send() gives "refused: " and the error, a missing
    // outcome gives "no outcome".
    QSignalSpy failed(&mail, &SmtpMailer::sendFailed);
    QSignalSpy finished(&mail, &SmtpMailer::sendFinished);
    if (!mail.send())
        return "refused: " + mail.lastError();
    if (!finished.wait(kSendTimeoutMs))
        return QStringLiteral("no outcome");
    // sendFailed comes before sendFinished, so its text is already in the spy when the wait ends.
    // A failure reported without sendFailed would read as success here.
    return failed.isEmpty() ? QString() : failed.first().first().toString();
}

// A server of a few lines for replies aiosmtpd will not give: it greets, takes EHLO, and
// answers every MAIL with the reply it is given (a 421 closes the connection, as RFC 5321
// 3.8 has it).
class MailRefusingServer : public QObject
{
public:
    // The reply is given without its CR LF, which is added when it is sent.
    explicit MailRefusingServer(QByteArray reply) : m_reply(std::move(reply))
    {
        connect(&m_listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_listener.nextPendingConnection()) {
                // Counted as the connection is accepted, before any command, so an attempt that
                // gets no further than MAIL counts too. This is how a test sees whether the mailer
                // tried again.
                ++connections;
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                socket->write("220 fake ESMTP\r\n");
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    while (socket->canReadLine()) {
                        // Commands may come in any case. Upper-casing the whole line changes the
                        // address in it as well, which does no harm as the line is not kept.
                        const QByteArray line = socket->readLine().toUpper();
                        if (line.startsWith("EHLO") || line.startsWith("HELO")) {
                            // One line with a name and no extensions: the mailer is offered no
                            // STARTTLS, no login and no SMTPUTF8, and goes straight to MAIL.
                            socket->write("250 fake\r\n");
                        } else if (line.startsWith("MAIL")) {
                            socket->write(m_reply + "\r\n");
                            // disconnectFromHost() first writes out what is still buffered, so the
                            // client gets the 421 before the connection closes.
                            if (m_reply.startsWith("421"))
                                socket->disconnectFromHost();
                        } else if (line.startsWith("QUIT")) {
                            socket->write("221 bye\r\n");
                            socket->disconnectFromHost();
                        } else {
                            // MAIL is refused each time, so a RCPT or DATA after it would be out
                            // of order and gets 503.
                            socket->write("503 bad sequence\r\n");
                        }
                    }
                });
            }
        });
    }
    bool listen() { return m_listener.listen(QHostAddress::LocalHost, 0); }
    int port() const { return m_listener.serverPort(); }
    int connections = 0;

private:
    QByteArray m_reply;
    QTcpServer m_listener;
};

// Looks only above the first blank line and matches the name at the start of a line, in any case.
// "Bcc:" in the middle of a subject is therefore not found, which the tests on injected headers
// need. The result is the raw line with its name and without CR LF; a folded header gives its
// first line only, a missing one an empty array.
QByteArray headerLine(const QByteArray& message, const QByteArray& name)
{
    for (const QByteArray& line : message.left(message.indexOf("\r\n\r\n")).split('\n'))
        if (line.toLower().startsWith(name.toLower() + ':'))
            return line.trimmed();
    return {};
}

// The files this process holds open in the folder (their names as the system shows them).
QStringList openFilesIn(const QString& folder)
{
    QStringList found;
    // The links under /proc show resolved paths, so the folder is resolved too. The slash at the
    // end keeps "/tmp/ab" from counting as inside "/tmp/a".
    const QString prefix = QFileInfo(folder).canonicalFilePath() + '/';
    for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System)) {
        const QString target = fd.symLinkTarget();
        if (target.startsWith(prefix)) {
            // stat() follows the /proc link to the open file itself, so it gives the permissions
            // even when the file's name is already gone.
            struct stat info = {};
            ::stat(QFile::encodeName(fd.absoluteFilePath()).constData(), &info);
            // The system adds " (deleted)" to the target of a file without a name. With mode 0600
            // printed in octal, such an entry ends in " (deleted) 600".
            found << QStringLiteral("%1 %2").arg(target).arg(info.st_mode & 0777, 0, 8);
        }
    }
    return found;
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which then runs once for
// each row. The tests build their own mailers and servers, so they can run singly or in another
// order.
class TestSmtpMailer : public QObject
{
    Q_OBJECT

private slots:
    void refusesWhatCannotBeSent_data();
    void refusesWhatCannotBeSent();
    void lineBreaksInHeaderTextsOpenNoHeader();
    void eventsFollowSendInOrder();
    void secondSendWhileBusyIsRefused();
    void keepsTheConnectionOnlyWhenOpened();

    void deliversOverSmtp();
    void groupGoesOverOneConnection();
    void staysResponsiveWhileAMessageIsOnTheWire();
    void rejectedRecipientFailsAndTheNextMessageGoes();
    void unreachableServerFails();
    void logsInOverStartTlsWithoutShowingTheLogin();
    void wrongPasswordFails_data();
    void wrongPasswordFails();
    void loginNeverGoesOutWithoutTls();
    void startTlsWithoutLoginTakesAnUntrustedCertificate();
    void loginWaitsForTheServersCertificateFile();
    void serverEndingTheConnectionLosesNoMessage_data();
    void serverEndingTheConnectionLosesNoMessage();
    void heldEndStaysHeldOverANewConnection();
    void refusalAtMailIsTriedAgainOnlyFor421_data();
    void refusalAtMailIsTriedAgainOnlyFor421();
    void formatCharactersOfARefusalAreLeftOut_data();
    void formatCharactersOfARefusalAreLeftOut();
    void lostAnswerToTheEndIsInDoubtAndNotSentAgain();
    void abortEndsTheWaitForTheServersAnswer();
    void abortBeforeTheEndIsAPlainFailure();
    void closingWhileTheServerHangsDoesNotWait();
    void thousandMessagesOverOneConnection();
    void heldMessageEndCommitsOnlyOnRelease();
    void releaseLetsOnlyThatMessageGo();
    void addressesOutsideAscii_data();
    void addressesOutsideAscii();
    void encodedWordLookalikesReachTheReaderAsTyped();
    void bigAttachmentGoesOutFromAPrivateFileByteForByte();

private:
    // One folder for the whole run, so files written by one test are still there for the next. The
    // names "missing.pdf" and "no such cert.pem" must therefore never be written to it.
    QTemporaryDir m_dir;
};

void TestSmtpMailer::refusesWhatCannotBeSent_data()
{
    // Level 1 adds a check of each address's form. Level 0 leaves that out but still refuses what
    // would break the SMTP dialogue or name more than one mailbox, so many refused rows use 0 to
    // show that they do not depend on the check.
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("replyTo");
    QTest::addColumn<int>("checkLevel");
    QTest::addColumn<QString>("attachment"); // a file name in the test folder; "exists.txt" exists
    QTest::addColumn<bool>("accepted");

    // Also shows that an empty reply address is fine at level 1; only one that is filled in must
    // be well formed.
    QTest::newRow("all well") << "smtp.example.org"
                              << "ann@example.org"
                              << "team@example.org"
                              << "" << 1 << "exists.txt" << true;
    QTest::newRow("no host") << ""
                             << "ann@example.org"
                             << "team@example.org"
                             << "" << 1 << "" << false;
    // This row and the next use level 0: the host is checked whatever the level for addresses.
    QTest::newRow("host with a path") << "evil.example/x?"
                                      << "ann@example.org"
                                      << "team@example.org"
                                      << "" << 0 << "" << false;
    QTest::newRow("host with a login") << "user@smtp.example.org"
                                       << "ann@example.org"
                                       << "team@example.org"
                                       << "" << 0 << "" << false;
    // The colons of an IPv6 address must not be taken for a port or a login, and it is accepted
    // without brackets.
    QTest::newRow("IPv6 host") << "::1"
                               << "ann@example.org"
                               << "team@example.org"
                               << "" << 1 << "" << true;
    // Two spaces: a recipient of nothing but blanks counts as empty.
    QTest::newRow("empty recipient") << "smtp.example.org"
                                     << "  "
                                     << "team@example.org"
                                     << "" << 0 << "" << false;
    // Sent as it stands, the CR LF would end the RCPT line and the text behind it would be a
    // second command, adding a recipient nobody chose.
    QTest::newRow("recipient adding a command") << "smtp.example.org"
                                                << "ann@example.org>\r\nRCPT TO:<eve@example.org"
                                                << "team@example.org"
                                                << "" << 0 << "" << false;
    QTest::newRow("sender with a bracket") << "smtp.example.org"
                                           << "ann@example.org"
                                           << "team@example.org>"
                                           << "" << 0 << "" << false;
    QTest::newRow("empty sender") << "smtp.example.org"
                                  << "ann@example.org"
                                  << ""
                                  << "" << 0 << "" << false;
    // Forms a pair with the next row: the same address without an @ is refused at level 1 and
    // taken at level 0.
    QTest::newRow("ill-formed recipient, checked") << "smtp.example.org"
                                                   << "ann.example.org"
                                                   << "team@example.org"
                                                   << "" << 1 << "" << false;
    QTest::newRow("ill-formed recipient, unchecked") << "smtp.example.org"
                                                     << "ann.example.org"
                                                     << "team@example.org"
                                                     << "" << 0 << "" << true;
    QTest::newRow("double dot, checked") << "smtp.example.org"
                                         << "ann..b@example.org"
                                         << "team@example.org"
                                         << "" << 1 << "" << false;
    // send() has to accept this, because whether the server takes such a mailbox is known only
    // from its reply to EHLO, later in the session.
    QTest::newRow("non-ASCII mailbox, checked") << "smtp.example.org"
                                                << "andr\u00e9@exemple.fr"
                                                << "team@example.org"
                                                << "" << 1 << "" << true;
    QTest::newRow("ill-formed reply address, checked") << "smtp.example.org"
                                                       << "ann@example.org"
                                                       << "team@example.org"
                                                       << "team@" << 1 << "" << false;
    // Whatever the check level: an address that is not the one the table holds, or more than
    // one address, is not sent.
    QTest::newRow("unreadable byte in recipient, unchecked") << "smtp.example.org"
                                                             << "ann\uFFFD@example.org"
                                                             << "team@example.org"
                                                             << "" << 0 << "" << false;
    // Half of a surrogate pair stands for no character and has no UTF-8 form, so the address could
    // not go out as the one that was given.
    QTest::newRow("lone surrogate in sender, unchecked") << "smtp.example.org"
                                                         << "ann@example.org"
                                                         << QString("team") + QChar(0xD800) + "@example.org"
                                                         << "" << 0 << "" << false;
    // Together with the next two rows this covers comma, semicolon and space as separators between
    // addresses.
    QTest::newRow("two recipients, unchecked") << "smtp.example.org"
                                               << "ann@example.org, bob@example.org"
                                               << "team@example.org"
                                               << "" << 0 << "" << false;
    QTest::newRow("two recipients, checked") << "smtp.example.org"
                                             << "ann@example.org;bob@example.org"
                                             << "team@example.org"
                                             << "" << 1 << "" << false;
    QTest::newRow("two reply addresses, unchecked") << "smtp.example.org"
                                                    << "ann@example.org"
                                                    << "team@example.org"
                                                    << "a@example.org b@example.org" << 0 << "" << false;
    // Within quotes the comma belongs to the local part, so this is one address. A search for
    // commas that ignores the quotes would refuse it.
    QTest::newRow("comma in a quoted local part, unchecked") << "smtp.example.org"
                                                             << "\"ann,b\"@example.org"
                                                             << "team@example.org"
                                                             << "" << 0 << "" << true;
    QTest::newRow("domain outside ASCII, checked") << "smtp.example.org"
                                                   << "ann@b\u00fccher.de"
                                                   << "team@example.org"
                                                   << "" << 1 << "" << true;
    // Each of the 70 letters takes at least one character in the ASCII form, so the label is
    // longer than the 63 that DNS allows and the conversion has to fail.
    QTest::newRow("domain without an ASCII form") << "smtp.example.org"
                                                  << "ann@" + QString(70, QChar(0xE9)) + ".de"
                                                  << "team@example.org"
                                                  << "" << 0 << "" << false;
    QTest::newRow("missing attachment") << "smtp.example.org"
                                        << "ann@example.org"
                                        << "team@example.org"
                                        << "" << 0 << "missing.pdf" << false;
    // "." leads to the test folder itself, which exists but is no file, so a check for existence
    // alone would let it through.
    QTest::newRow("folder as attachment") << "smtp.example.org"
                                          << "ann@example.org"
                                          << "team@example.org"
                                          << "" << 0 << "." << false;
}

void TestSmtpMailer::refusesWhatCannotBeSent()
{
    QFETCH(QString, host);
    QFETCH(QString, recipient);
    QFETCH(QString, sender);
    QFETCH(QString, replyTo);
    QFETCH(int, checkLevel);
    QFETCH(QString, attachment);
    QFETCH(bool, accepted);

    TestEnvironment::writeFile(m_dir.filePath("exists.txt"), "content");
    // The mailer takes ownership in the next line. The raw pointer is kept to look at the jobs and
    // is good only as long as the mailer lives.
    auto* transport = new FakeMailTransport;
    SmtpMailer mail{std::unique_ptr<lw::MailTransport>(transport)};
    EventLog log(mail);
    setUpMessage(mail, host, 25);
    mail.m_recipient = recipient;
    mail.m_senderAddress = sender;
    mail.m_replyTo = replyTo;
    mail.m_addressCheckLevel = checkLevel;
    // The blanks and the last separator are there on purpose: a list like " /dir/exists.txt ; "
    // must give one trimmed path and no empty second one, or the row "all well" would be refused.
    mail.m_attachmentPaths = attachment.isEmpty() ? QString() : " " + m_dir.filePath(attachment) + " ; ";

    QCOMPARE(mail.send(), accepted);
    QCOMPARE(transport->jobs.size(), accepted ? 1 : 0);
    // An accepted message leaves no error text and a refused one does; the next line wants it on a
    // single line even when the recipient itself holds a CR LF.
    QCOMPARE(mail.lastError().isEmpty(), accepted);
    QVERIFY(!mail.lastError().contains('\n'));
    // A refused message is the caller's failure to handle: no event of its own.
    QTest::qWait(20);
    // Works both ways: an accepted message must have reported something within the wait, a refused
    // one nothing.
    QCOMPARE(log.events.isEmpty(), !accepted);
}

void TestSmtpMailer::lineBreaksInHeaderTextsOpenNoHeader()
{
    auto* transport = new FakeMailTransport;
    SmtpMailer mail{std::unique_ptr<lw::MailTransport>(transport)};
    setUpMessage(mail, "smtp.example.org", 25);
    mail.m_subject = "News\r\nBcc: eve@example.org";
    mail.m_senderName = "Team\nX-Injected: yes";
    QVERIFY(mail.send());
    const QByteArray message = transport->jobs.first().message;
    QVERIFY(headerLine(message, "Bcc").isEmpty());
    QVERIFY(headerLine(message, "X-Injected").isEmpty());
    // CR and LF each become one space, which is why two stand before "Bcc". The text stays in the
    // subject and opens no header of its own.
    QCOMPARE(headerLine(message, "Subject"), QByteArray("Subject: News  Bcc: eve@example.org"));
}

void TestSmtpMailer::eventsFollowSendInOrder()
{
    auto* transport = new FakeMailTransport;
    // The fake reports these as the server's lines, so the exact list of events below is known
    // beforehand.
    transport->statusLines = {"250 first", "250 second"};
    SmtpMailer mail{std::unique_ptr<lw::MailTransport>(transport)};
    EventLog log(mail);
    setUpMessage(mail, "smtp.example.org", 25);

    QVERIFY(mail.send());
    QVERIFY(mail.isBusy());
    QVERIFY(log.events.isEmpty()); // the window goes on before anything is reported
    QTRY_VERIFY(!mail.isBusy());
    // Compares the full list, so an extra, missing or reordered event fails the test. Status and
    // progress come first, then success, and finished closes the message.
    QCOMPARE(log.events, QStringList({"status:250 first", "status:250 second", "progress:50", "progress:100",
                                      "success", "finished:ok"}));

    log.events.clear();
    transport->failNext("550 no such user");
    QVERIFY(mail.send());
    QTRY_VERIFY(!mail.isBusy());
    // Only the last two entries are fixed for a failure: the reason, then the end. What the fake
    // reports before them is left open.
    QCOMPARE(log.events.mid(log.events.size() - 2),
             QStringList({"failed:550 no such user", "finished:failed"}));
    QVERIFY(!log.events.contains("progress:100"));
}

void TestSmtpMailer::secondSendWhileBusyIsRefused()
{
    auto* transport = new FakeMailTransport;
    SmtpMailer mail{std::unique_ptr<lw::MailTransport>(transport)};
    setUpMessage(mail, "smtp.example.org", 25);
    // No event loop runs between the two calls, so the first message is surely still under way
    // when the second is tried.
    QVERIFY(mail.send());
    QVERIFY(!mail.send());
    QVERIFY(!mail.lastError().isEmpty());
    QTRY_VERIFY(!mail.isBusy());
    QVERIFY(mail.send()); // the next message after the outcome is taken
    // Three calls and two jobs: the refused one never got as far as the transport.
    QCOMPARE(transport->jobs.size(), 2);
}

// Sends one message before the group, two inside it and one after, then reads from the recorded
// jobs whether each asked to keep the connection: no, yes, yes, no.
void TestSmtpMailer::keepsTheConnectionOnlyWhenOpened()
{
    auto* transport = new FakeMailTransport;
    SmtpMailer mail{std::unique_ptr<lw::MailTransport>(transport)};
    setUpMessage(mail, "smtp.example.org", 25);
    QVERIFY(sendAndWait(mail));
    mail.openConnection();
    QVERIFY(sendAndWait(mail));
    QVERIFY(sendAndWait(mail));
    mail.closeConnection();
    QVERIFY(sendAndWait(mail));
    QCOMPARE(transport->jobs.size(), 4);
    QCOMPARE(transport->jobs[0].keepConnection, false);
    QCOMPARE(transport->jobs[1].keepConnection, true);
    QCOMPARE(transport->jobs[2].keepConnection, true);
    QCOMPARE(transport->jobs[3].keepConnection, false);
    // One close for the one closeConnection(); the messages outside the group ask for none of
    // their own.
    QCOMPARE(transport->closeCount, 1);
}

void TestSmtpMailer::deliversOverSmtp()
{
    SmtpTestServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const QString attachment = TestEnvironment::writeFile(m_dir.filePath("plan.txt"), "the plan\r\n");

    SmtpMailer mail;
    EventLog log(mail);
    setUpMessage(mail, server.host(), server.port());
    // The blanks around the address must be gone from the envelope, as the recipients compared
    // below show.
    mail.m_recipient = " ann@example.org ";
    mail.m_attachmentPaths = attachment;
    mail.m_priority = 1;
    QVERIFY(sendAndWait(mail));

    const auto received = server.messages();
    QCOMPARE(received.size(), 1);
    QCOMPARE(received[0].mailFrom, QStringLiteral("team@example.org"));
    QCOMPARE(received[0].recipients, QStringList{"ann@example.org"});
    QCOMPARE(headerLine(received[0].bytes, "Subject"), QByteArray("Subject: Spring news"));
    QCOMPARE(headerLine(received[0].bytes, "From"), QByteArray("From: Letterwind Team <team@example.org>"));
    QVERIFY(headerLine(received[0].bytes, "X-Priority").startsWith("X-Priority: 1"));
    QVERIFY(received[0].bytes.contains("filename=plan.txt"));
    // Ten bytes make sixteen base64 characters, which fit on one line, so the encoded text can be
    // searched for whole.
    QVERIFY(received[0].bytes.contains(QByteArray("the plan\r\n").toBase64()));

    // The dialogue shows in the status lines; the outcome comes last.
    QVERIFY(!log.statusLines().filter(QRegularExpression("^MAIL FROM:<team@example.org>")).isEmpty());
    // RCPT is compared as a whole line, MAIL above only by its start, because parameters may
    // follow the address there.
    QVERIFY(log.statusLines().contains(QStringLiteral("RCPT TO:<ann@example.org>")));
    QVERIFY(log.statusLines().contains(QStringLiteral("250 2.0.0 Message accepted")));
    QCOMPARE(log.events.mid(log.events.size() - 2), QStringList({"success", "finished:ok"}));
    // Full progress is reported once and before the outcome, so a progress bar is complete by the
    // time success is announced.
    QCOMPARE(log.events.filter("progress:100").size(), 1);
    QVERIFY(log.events.indexOf("progress:100") < log.events.indexOf("success"));
}

void TestSmtpMailer::groupGoesOverOneConnection()
{
    SmtpTestServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    SmtpMailer mail;
    setUpMessage(mail, server.host(), server.port());

    mail.openConnection();
    // Each message is awaited before the recipient changes, since a send() during the one before
    // would be refused.
    for (int i = 1; i <= 5; ++i) {
        mail.m_recipient = QStringLiteral("r%1@example.org").arg(i);
        QVERIFY(sendAndWait(mail));
    }
    mail.closeConnection();
    QCOMPARE(server.messages().size(), 5);
    QCOMPARE(server.connectionCount(), 1);
    for (const auto& m : server.messages())
        QCOMPARE(m.connection, 1);

    // Outside OpenConnection/CloseConnection each message has its connection.
    QVERIFY(sendAndWait(mail));
    QVERIFY(sendAndWait(mail));
    QCOMPARE(server.messages().size(), 7);
    // The server counts connections from 1: the group used the first, these two single messages
    // take 2 and 3, and the next group gets 4 for both of its messages.
    QCOMPARE(server.messages()[5].connection, 2);
    QCOMPARE(server.messages()[6].connection, 3);

    // A group after the close opens a fresh connection.
    mail.openConnection();
    QVERIFY(sendAndWait(mail));
    QVERIFY(sendAndWait(mail));
    mail.closeConnection();
    QCOMPARE(server.messages()[7].connection, 4);
    QCOMPARE(server.messages()[8].connection, 4);
}

void TestSmtpMailer::staysResponsiveWhileAMessageIsOnTheWire()
{
    SmtpTestServer::Options options;
    // The server waits this long before it answers the message, which gives a known stretch of
    // time in which the program has to stay alive.
    options.dataDelaySeconds = 1.0;
    SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    SmtpMailer mail;
    setUpMessage(mail, server.host(), server.port());

    int ticks = 0;
    QTimer timer;
    timer.setInterval(50);
    // At one tick in 50 ms a free event loop gives about twenty in the second the server waits.
    // The test asks for ten, to leave room on a busy machine.
    connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    QElapsedTimer clock;
    clock.start();
    timer.start();
    QSignalSpy finished(&mail, &SmtpMailer::sendFinished);
    QVERIFY(mail.send());
    QVERIFY(clock.elapsed() < 500); // Send only starts the message
    QVERIFY(finished.wait(kSendTimeoutMs));
    // Makes sure the delay really took place; without it the count of ticks would prove nothing.
    QVERIFY(clock.elapsed() >= 1000);
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks))); // the event loop ran all along
}

void TestSmtpMailer::rejectedRecipientFailsAndTheNextMessageGoes()
{
    SmtpTestServer::Options options;
    // Matches from the start of the address, so the recipient "nobody" is turned away and "ann"
    // passes.
    options.rejectPattern = "^nobody@";
    SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    SmtpMailer mail;
    EventLog log(mail);
    setUpMessage(mail, server.host(), server.port());

    // Opened as a group so that the second message would go over the same connection if that were
    // still usable; it has to arrive either way.
    mail.openConnection();
    mail.m_recipient = "nobody@example.org";
    QVERIFY(!sendAndWait(mail));
    const QString failure = log.events.filter(QRegularExpression("^failed:")).value(0);
    QVERIFY2(failure.contains("550") && failure.contains("nobody@example.org"), qPrintable(failure));

    // libcurl drops the connection after the rejection; the next message connects again.
    mail.m_recipient = "ann@example.org";
    QVERIFY(sendAndWait(mail));
    mail.closeConnection();
    QCOMPARE(server.messages().size(), 1);
    QCOMPARE(server.messages()[0].recipients, QStringList{"ann@example.org"});
}

void TestSmtpMailer::unreachableServerFails()
{
    SmtpMailer mail;
    EventLog log(mail);
    // A port without a listener, so the connection is refused at once and no SMTP dialogue begins.
    setUpMessage(mail, "127.0.0.1", SmtpTestServer::unusedPort());
    QVERIFY(!sendAndWait(mail));
    QCOMPARE(log.events.last(), QStringLiteral("finished:failed"));
    const QString failure = log.events.value(log.events.size() - 2);
    // "failed:" is seven characters long, so a longer entry means that an explanation follows it.
    QVERIFY2(failure.startsWith("failed:") && failure.size() > 7, qPrintable(failure));
}

// Logs in successfully over TLS, then searches everything the mailer reported for the name and
// password in the forms in which they travel, and for lines of the login dialogue.
void TestSmtpMailer::logsInOverStartTlsWithoutShowingTheLogin()
{
    SmtpTestServer server;
    QVERIFY2(server.start(SmtpTestServer::Options::loginOverStartTls("mailer", "s3cret-Pa55")),
             qPrintable(server.errorString()));

    SmtpMailer mail;
    EventLog log(mail);
    setUpMessage(mail, server.host(), server.port());
    // The server's certificate comes from no known authority. Naming its file is what lets it be
    // verified, and without that the login is not sent.
    mail.m_caCertificates = server.certificateFile();
    logIn(mail, "mailer", "s3cret-Pa55");
    QVERIFY(sendAndWait(mail));

    QCOMPARE(server.messages().size(), 1);
    QVERIFY(server.messages()[0].authenticated);
    QVERIFY(server.messages()[0].tls);
    const QString all = log.events.join('\n');
    QVERIFY(all.contains("STARTTLS"));
    // The password is looked for in plain text and in base64, as the LOGIN mechanism sends it, and
    // within the whole PLAIN response. That one has zero bytes in it, so its length is given: 1 +
    // 6 + 1 + 11 = 19.
    for (const QByteArray& secret :
         {QByteArray("s3cret-Pa55"), QByteArray("s3cret-Pa55").toBase64(), QByteArray("mailer").toBase64(),
          QByteArray("\0mailer\0s3cret-Pa55", 19).toBase64()})
        QVERIFY2(!all.contains(QString::fromLatin1(secret)), secret.constData());
    for (const QString& line : log.statusLines()) {
        QVERIFY2(!line.startsWith("AUTH", Qt::CaseInsensitive), qPrintable(line));
        // 334 is the server's prompt during a login and 235 its consent; the status lines leave
        // out both, along with the AUTH command itself.
        QVERIFY2(!line.startsWith("334") && !line.startsWith("235"), qPrintable(line));
    }
}

void TestSmtpMailer::wrongPasswordFails_data()
{
    QTest::addColumn<QString>("refusal"); // the server's answer to the wrong login
    QTest::addColumn<QString>("shown");   // as the failure reaches the user

    // An empty refusal leaves the test server to its ordinary answer, which is the 535 shown in
    // the second column.
    QTest::newRow("535") << "" << "535 5.7.8 Authentication credentials invalid (Login denied)";
    // A server that closes the connection with its refusal: the login is still refused, and
    // a new connection would only try the same password again.
    QTest::newRow("421 and the connection closed")
        << "421 4.7.0 Too many failed logins, closing"
        << "421 4.7.0 Too many failed logins, closing (Login denied)";
}

// Queues a full load of messages behind a login that will be refused and checks that one attempt
// ends them all with a failure. It then sends once more and expects exactly one further attempt.
void TestSmtpMailer::wrongPasswordFails()
{
    QFETCH(QString, refusal);
    QFETCH(QString, shown);
    SmtpTestServer::Options options = SmtpTestServer::Options::loginOverStartTls("mailer", "right");
    options.authRefusal = refusal;
    SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));

    SmtpMailer mail;
    EventLog log(mail);
    setUpMessage(mail, server.host(), server.port());
    mail.m_caCertificates = server.certificateFile();
    logIn(mail, "mailer", "wrong");
    QSignalSpy finished(&mail, &SmtpMailer::sendFinished);
    // Messages handed over behind the first, as a mailing does: the one refused login ends
    // them all, each with the server's answer.
    const auto job = mail.compose();
    QVERIFY2(job.has_value(), qPrintable(mail.lastError()));
    // Runs kMessagesAhead + 1 times. The first message goes without a hold, those behind it have
    // their ends held.
    for (int i = 0; i <= SmtpMailer::kMessagesAhead; ++i)
        QVERIFY(mail.sendComposed(*job, i > 0));
    // None of the held messages is released, so the outcomes can come only from the refused login.
    // Were they left waiting for a release, this would time out.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1 + SmtpMailer::kMessagesAhead, 5000);
    for (const QList<QVariant>& outcome : finished)
        QCOMPARE(outcome.first().toBool(), false);
    QVERIFY(mail.isSessionRefused());
    QVERIFY(server.messages().isEmpty());
    // One attempt for the whole queue: trying the same wrong password once per message could get
    // an account locked.
    QCOMPARE(server.authAttempts().size(), 1);
    QVERIFY(server.authAttempts().first().contains("refused"));
    // The next start tries the login again, once.
    QVERIFY(mail.send());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2 + SmtpMailer::kMessagesAhead, 5000);
    QCOMPARE(server.authAttempts().size(), 2);
    // The password used here is the word "wrong", so this looks for the password in everything
    // that was reported.
    QVERIFY(!log.events.join('\n').contains("wrong"));
    // The server's own answer, with the library's reading of it; the login's dialogue itself
    // stays out of the status lines.
    QVERIFY2(log.events.contains("failed:" + shown), qPrintable(log.events.join('\n')));
    // The code of the refusal, 535 or 421, may stand in the failure but must not open a status
    // line.
    for (const QString& line : log.statusLines())
        QVERIFY2(!line.startsWith(shown.left(3)), qPrintable(line));
}

// Offers the login on a plain connection and expects the mailer to fail without using it, then
// sends over the same server with the login turned off.
void TestSmtpMailer::loginNeverGoesOutWithoutTls()
{
    // A server that offers AUTH on a connection without TLS.
    SmtpTestServer::Options options;
    options.userName = "mailer";
    options.password = "s3cret";
    options.authWithoutTls = true;
    SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));

    SmtpMailer mail;
    setUpMessage(mail, server.host(), server.port());
    logIn(mail, "mailer", "s3cret");
    QVERIFY(!sendAndWait(mail));
    // No attempt at all is wanted, not just an unsuccessful one: the password would already have
    // crossed the network in the clear.
    QVERIFY(server.authAttempts().isEmpty());
    QVERIFY(server.messages().isEmpty());

    // Without a login the same server takes the message.
    mail.m_useLogin = false;
    QVERIFY(sendAndWait(mail));
    QCOMPARE(server.messages().size(), 1);
}

void TestSmtpMailer::startTlsWithoutLoginTakesAnUntrustedCertificate()
{
    // A company relay: STARTTLS with a self-signed certificate, plain mail without a login.
    SmtpTestServer::Options options;
    options.startTls = true;
    SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));

    SmtpMailer mail;
    EventLog log(mail);
    setUpMessage(mail, server.host(), server.port());
    // No certificate file is set and none of the known authorities signed this one. With no
    // password at stake that is accepted, whereas the next test shows it refused once a login is
    // set.
    QCOMPARE(failureOf(mail), QString());
    QCOMPARE(server.messages().size(), 1);
    QVERIFY(server.messages()[0].tls); // encrypted all the same
    QVERIFY(log.statusLines().contains("STARTTLS"));
}

// Takes one mailer through three states: no certificate file, a file that does not exist, and the
// right one. The first two must fail before any login attempt, the third must deliver.
void TestSmtpMailer::loginWaitsForTheServersCertificateFile()
{
    SmtpTestServer server;
    QVERIFY2(server.start(SmtpTestServer::Options::loginOverStartTls("mailer", "s3cret")),
             qPrintable(server.errorString()));

    SmtpMailer mail;
    setUpMessage(mail, server.host(), server.port());
    logIn(mail, "mailer", "s3cret");

    // The login goes to no server whose certificate does not verify; the failure says what to do.
    QString failure = failureOf(mail);
    QVERIFY2(failure.contains("certificate") && failure.contains("SMTP account dialog"), qPrintable(failure));
    QVERIFY(mail.isSessionRefused());
    QVERIFY(server.authAttempts().isEmpty());
    QVERIFY(server.messages().isEmpty());

    // A file that cannot be read is reported by name and not passed over, so the user learns what
    // to correct.
    mail.m_caCertificates = m_dir.filePath("no such cert.pem");
    failure = failureOf(mail);
    QVERIFY2(failure.contains("cannot be read") && failure.contains("no such cert.pem"), qPrintable(failure));
    QVERIFY(server.authAttempts().isEmpty());

    // The same mailer goes on to succeed, so an earlier refused session does not block later
    // messages.
    mail.m_caCertificates = server.certificateFile();
    QCOMPARE(failureOf(mail), QString());
    QCOMPARE(server.messages().size(), 1);
    QVERIFY(server.messages()[0].tls);
    QVERIFY(server.messages()[0].authenticated);
}

void TestSmtpMailer::serverEndingTheConnectionLosesNoMessage_data()
{
    QTest::addColumn<int>("limitPerConnection");
    QTest::addColumn<QString>("closeAfterAccept");
    QTest::addColumn<int>("connections"); // that the ten messages need

    // Three messages to a connection: 1 to 3, 4 to 6, 7 to 9, and the tenth alone on the fourth.
    QTest::newRow("421 at MAIL after 3 messages") << 3 << "" << 4;
    // In this row and the next the server hangs up after each message, so ten messages need ten
    // connections.
    QTest::newRow("closed right after the 250") << 0 << "now" << 10;
    QTest::newRow("closed unanswered at the next MAIL") << 0 << "at-mail" << 10;
}

void TestSmtpMailer::serverEndingTheConnectionLosesNoMessage()
{
    QFETCH(int, limitPerConnection);
    QFETCH(QString, closeAfterAccept);
    QFETCH(int, connections);
    SmtpTestServer::Options options;
    options.limitPerConnection = limitPerConnection;
    options.closeAfterAccept = closeAfterAccept;
    SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));

    SmtpMailer mail;
    setUpMessage(mail, server.host(), server.port());
    mail.openConnection();
    QStringList expected;
    for (int i = 1; i <= 10; ++i) {
        mail.m_recipient = QStringLiteral("r%1@example.org").arg(i);
        expected << mail.m_recipient;
        // The server ends connections all along the way, yet no message may report a failure: the
        // mailer has to connect again by itself.
        QCOMPARE(failureOf(mail), QString());
        if (closeAfterAccept == "now")
            QTest::qWait(i % 2 ? 0 : 50); // the close reaches the client before or after the next MAIL
    }
    mail.closeConnection();

    QStringList received;
    for (const auto& m : server.messages())
        received << m.recipients;
    QCOMPARE(received, expected); // each one once, in order
    // The count is exact, so a needless extra connection fails the test just as a missing one
    // does.
    QTRY_COMPARE(server.connectionCount(), connections);
    if (limitPerConnection > 0) {
        // Whole-number division gives the connection: with a limit of 3, index 2 is on connection
        // 1, index 3 on 2 and index 9 on 4.
        for (int i = 0; i < 10; ++i)
            QCOMPARE(server.messages()[i].connection, i / limitPerConnection + 1);
    }
}

void TestSmtpMailer::heldEndStaysHeldOverANewConnection()
{
    SmtpTestServer::Options options;
    // With one message to a connection, the MAIL of the second one is answered with 421.
    options.limitPerConnection = 1;
    SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    SmtpMailer mail;
    setUpMessage(mail, server.host(), server.port());
    mail.openConnection();
    QCOMPARE(failureOf(mail), QString());

    // The next message meets 421 and goes over a new connection, its end still held.
    mail.m_recipient = "bob@example.org";
    const auto job = mail.compose();
    QVERIFY(job.has_value());
    QSignalSpy finished(&mail, &SmtpMailer::sendFinished);
    QVERIFY(mail.sendComposed(*job, true));
    // Waits until the message has moved to the new connection. Checked any sooner, the hold might
    // be seen at work on the old one only.
    QTRY_COMPARE(server.connectionCount(), 2);
    // Gives an end sent by mistake the time to arrive; the two checks after it would otherwise
    // pass simply for being early.
    QTest::qWait(700);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(server.messages().size(), 1);
    // The number given out when the message was handed over still names it, although the message
    // has since changed connections.
    mail.releaseMessageEnd(mail.lastEndHold());
    QVERIFY(finished.wait(kSendTimeoutMs));
    QVERIFY(finished.first().first().toBool());
    mail.closeConnection();
    QCOMPARE(server.messages().size(), 2);
    QCOMPARE(server.messages()[1].recipients, QStringList{"bob@example.org"});
    QCOMPARE(server.messages()[1].connection, 2);
}

void TestSmtpMailer::refusalAtMailIsTriedAgainOnlyFor421_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("connections");
    // The server says 421 to each MAIL: the first connection and a single retry make two, and the
    // second refusal is final.
    QTest::newRow("421: once more over a new connection, no more") << QByteArray("421 4.7.0 Try later") << 2;
    QTest::newRow("550: refused, not tried again") << QByteArray("550 5.7.1 Not allowed") << 1;
    QTest::newRow("451: refused, not tried again") << QByteArray("451 4.3.0 Not now") << 1;
}

void TestSmtpMailer::refusalAtMailIsTriedAgainOnlyFor421()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, connections);
    MailRefusingServer server(reply);
    QVERIFY(server.listen());
    SmtpMailer mail;
    setUpMessage(mail, "127.0.0.1", server.port());
    mail.openConnection();
    const QString failure = failureOf(mail);
    // The failure starts with the server's own code. That also rules out the "refused: " and "no
    // outcome" texts of failureOf().
    QVERIFY2(failure.startsWith(QString::fromLatin1(reply.left(3))), qPrintable(failure));
    QVERIFY(!mail.isInDoubt());
    // Leaves time for an unwanted further attempt to show up in the count.
    QTest::qWait(200);
    QCOMPARE(server.connections, connections);
}

void TestSmtpMailer::formatCharactersOfARefusalAreLeftOut_data()
{
    QTest::addColumn<QString>("character");
    QTest::newRow("right-to-left override") << QString(QChar(0x202E));
    QTest::newRow("right-to-left mark") << QString(QChar(0x200F));
    QTest::newRow("zero width space") << QString(QChar(0x200B));
    QTest::newRow("left-to-right isolate") << QString(QChar(0x2066));
    QTest::newRow("byte order mark") << QString(QChar(0xFEFF));
    // This character lies beyond U+FFFF and takes two UTF-16 units, so it cannot be written as one
    // QChar. A filter that looks at single units would miss it.
    QTest::newRow("tag letter, beyond the first plane") << QString::fromUcs4(U"\U000E0041", 1);
}

void TestSmtpMailer::formatCharactersOfARefusalAreLeftOut()
{
    // A server's refusal is shown in the box and the status lines: a character that turns the
    // text around or hides in it would make it say what the server did not.
    QFETCH(QString, character);
    // The character stands before two of the words, so removing just its first occurrence is not
    // enough. Taking it out must leave the words and blanks around it as they were.
    MailRefusingServer server(("550 5.7.1 Not " + character + "allowed " + character + "here").toUtf8());
    QVERIFY(server.listen());
    SmtpMailer mail;
    EventLog log(mail);
    setUpMessage(mail, "127.0.0.1", server.port());
    const QString failure = failureOf(mail);
    // Only the start is compared, since the failure may carry an added remark behind the server's
    // text. The status line further down is compared whole.
    QVERIFY2(failure.startsWith("550 5.7.1 Not allowed here"), qPrintable(failure));
    QVERIFY(!failure.contains(character));
    const QStringList lines = log.statusLines();
    QVERIFY2(lines.contains("550 5.7.1 Not allowed here"), qPrintable(lines.join('|')));
    for (const QString& line : lines)
        QVERIFY(!line.contains(character));
}

// The server takes the whole message and closes without an answer, so the mailer cannot know
// whether it was accepted. It has to say so and must not send again, which could deliver the
// message twice.
void TestSmtpMailer::lostAnswerToTheEndIsInDoubtAndNotSentAgain()
{
    SmtpTestServer::Options options;
    options.dropAfterData = true;
    SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    SmtpMailer mail;
    setUpMessage(mail, server.host(), server.port());
    mail.openConnection();
    for (const QString& recipient : QStringList{"ann@example.org", "bob@example.org"}) {
        mail.m_recipient = recipient;
        const QString failure = failureOf(mail);
        QVERIFY2(failure.contains("did not confirm the message to " + recipient) &&
                     failure.contains("may or may not have been delivered"),
                 qPrintable(failure));
        // The doubt concerns this one message. The session does not count as refused, so the
        // second recipient is still tried.
        QVERIFY(mail.isInDoubt());
        QVERIFY(!mail.isSessionRefused());
    }
    mail.closeConnection();
    // The server took each message once: neither was sent again.
    QCOMPARE(server.messages().size(), 2);
    QCOMPARE(server.messages()[0].recipients, QStringList{"ann@example.org"});
    QCOMPARE(server.messages()[1].recipients, QStringList{"bob@example.org"});
    // Each lost answer cost a connection: two messages, two connections, and no third for a
    // repeat.
    QCOMPARE(server.connectionCount(), 2);
}

void TestSmtpMailer::abortEndsTheWaitForTheServersAnswer()
{
    // Reads the whole message and holds its answer for ten minutes.
    SmtpTestServer::Options options;
    // Far longer than any wait in this test, so the outcome can come from abort() alone.
    options.dataDelaySeconds = 600;
    SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    SmtpMailer mail;
    setUpMessage(mail, server.host(), server.port());
    QSignalSpy progress(&mail, &SmtpMailer::progress);
    QSignalSpy failed(&mail, &SmtpMailer::sendFailed);
    QSignalSpy finished(&mail, &SmtpMailer::sendFinished);
    QVERIFY(mail.send());
    // At 100 the message has been handed over in full and just the server's answer is missing.
    // That is the state the abort has to end.
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().first().toInt() == 100, kSendTimeoutMs);
    QTest::qWait(300);
    QVERIFY(finished.isEmpty());

    QElapsedTimer clock;
    clock.start();
    mail.abort();
    QVERIFY(finished.wait(2000));
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(finished.first().first().toBool(), false);
    // The server had everything when the abort came and may still deliver the message, so it
    // counts as in doubt and not as a plain failure.
    QVERIFY(mail.isInDoubt());
    QVERIFY(failed.first().first().toString().contains("did not confirm the message to ann@example.org"));

    // Nothing goes out after the abort.
    const int connections = server.connectionCount();
    // Whether send() refuses or the outcome is a failure does not matter here. The doubt of the
    // aborted message must not carry over to this one, and no new connection may be made.
    const QString failure = failureOf(mail);
    QVERIFY(!failure.isEmpty());
    QVERIFY(!mail.isInDoubt());
    QCOMPARE(server.connectionCount(), connections);
}

void TestSmtpMailer::abortBeforeTheEndIsAPlainFailure()
{
    // Accepts the connection and never greets: the message never reached the server.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    SmtpMailer mail;
    setUpMessage(mail, "127.0.0.1", silent.serverPort());
    QSignalSpy failed(&mail, &SmtpMailer::sendFailed);
    QSignalSpy finished(&mail, &SmtpMailer::sendFinished);
    QVERIFY(mail.send());
    // The connection stands; the short wait after it lets the mailer settle into waiting for a
    // greeting that will not come.
    QTRY_VERIFY(silent.hasPendingConnections());
    QTest::qWait(200);
    mail.abort();
    QVERIFY(finished.wait(2000));
    // Without a greeting no part of the message was sent, so there is nothing to doubt and the
    // user can send it again without risk of a double.
    QVERIFY(!mail.isInDoubt());
    QVERIFY(!failed.first().first().toString().contains("did not confirm"));
}

void TestSmtpMailer::closingWhileTheServerHangsDoesNotWait()
{
    // Accepts the connection and never greets.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    // Held by pointer so that its destruction can be set off and timed.
    auto mail = std::make_unique<SmtpMailer>();
    setUpMessage(*mail, "127.0.0.1", silent.serverPort());
    mail->openConnection();
    QVERIFY(mail->send());
    QTRY_VERIFY(silent.hasPendingConnections());
    QTest::qWait(200);
    QElapsedTimer clock;
    clock.start();
    // Destroys the mailer with a message under way and a connection kept open. It has to give both
    // up at once, since a user closing the program would otherwise sit through the network
    // timeout.
    mail.reset();
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
}

// Sends the messages one after another from the handler of sendFinished and then compares the
// counters of the sink: one session, all the messages, one QUIT.
void TestSmtpMailer::thousandMessagesOverOneConnection()
{
    SmtpTestServer server;
    QVERIFY2(server.startSink(), qPrintable(server.errorString()));
    SmtpMailer mail;
    setUpMessage(mail, server.host(), server.port());
    // A line is 3 + 100 + 4 + 2 = 109 characters; 250 of them make 27,250.
    mail.m_body = QString("<p>%1</p>\r\n").arg(QString(100, 'x')).repeated(250); // about 30 KB

    int sent = 0;
    int failed = 0;
    const int total = 1000;
    // A plain event loop: QTest's waiting sleeps between its rounds and would set the pace.
    QEventLoop loop;
    // The next send() is called from within the signal, so the mailer must no longer count as busy
    // when it emits it.
    connect(&mail, &SmtpMailer::sendFinished, &mail, [&](bool ok) {
        ok ? ++sent : ++failed;
        if (sent + failed < total) {
            mail.m_recipient = QStringLiteral("r%1@example.org").arg(sent + failed);
            // A refused send() brings no signal, so it is counted here by hand. The chain stops
            // with it, and unless that was the last message the timer below ends the loop.
            if (!mail.send())
                ++failed;
        }
        if (sent + failed == total)
            loop.quit();
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    mail.openConnection();
    QVERIFY(mail.send());
    loop.exec();
    // Fails if the timer ended the loop before all the outcomes were in.
    QCOMPARE(sent + failed, total);
    mail.closeConnection();
    QCOMPARE(failed, 0);
    QTRY_COMPARE(server.sinkCounters().sessions, 1);
    QCOMPARE(server.sinkCounters().messages, total);
    // closeConnection() takes leave of the server with QUIT and does not just drop the connection.
    QCOMPARE(server.sinkCounters().quits, 1);
    qInfo("%d messages in %lld ms", total, clock.elapsed());
}

// Follows the hold through its cases: a queue filled to the limit, a release of the first message,
// the rest dropped, the connection used again, and a mailer destroyed while it holds.
void TestSmtpMailer::heldMessageEndCommitsOnlyOnRelease()
{
    SmtpTestServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    SmtpMailer mail;
    setUpMessage(mail, server.host(), server.port());
    // compose() builds the message without sending it. The same job is then handed over several
    // times, so each call passes a copy.
    const auto job = mail.compose();
    QVERIFY2(job.has_value(), qPrintable(mail.lastError()));
    QVERIFY(job->message.contains("Hello Ann"));

    QSignalSpy finished(&mail, &SmtpMailer::sendFinished);
    QVERIFY(mail.sendComposed(*job, true));
    // Read before more messages are queued, because the number is that of the latest one.
    const quint64 first = mail.lastEndHold();
    QVERIFY(mail.takesMessagesAhead());
    // More wait behind it, their ends held too, up to a limit.
    for (int i = 0; i < SmtpMailer::kMessagesAhead; ++i)
        QVERIFY(mail.sendComposed(*job, true));
    // With the first message and kMessagesAhead behind it the queue is full, so one more is
    // refused.
    QVERIFY(!mail.sendComposed(*job));
    QTest::qWait(700);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(server.messages().size(), 0);
    mail.releaseMessageEnd(first); // the first message's only
    QVERIFY(finished.wait(kSendTimeoutMs));
    QVERIFY(finished.first().first().toBool());
    QCOMPARE(server.messages().size(), 1);
    QVERIFY(server.messages()[0].bytes.contains("Hello Ann"));
    // The second one now waits at its end. Dropped with the ones behind it, none reaches the
    // server, and their failures are not raised: their records go the usual road.
    QTest::qWait(500);
    QCOMPARE(server.messages().size(), 1);
    mail.dropHeldMessages();
    QTRY_VERIFY(!mail.isBusy());
    QTest::qWait(500);
    // Still the one outcome of the released message: the dropped ones add none.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(server.messages().size(), 1);
    // The connection goes on for the next message.
    QVERIFY(mail.sendComposed(*job));
    QVERIFY(finished.wait(kSendTimeoutMs));
    QVERIFY(finished.last().first().toBool());
    QCOMPARE(server.messages().size(), 2);

    // A component that goes while the end is held leaves nothing at the server, at once.
    auto held = std::make_unique<SmtpMailer>();
    setUpMessage(*held, server.host(), server.port());
    QVERIFY(held->sendComposed(*job, true));
    QTest::qWait(500);
    QElapsedTimer clock;
    clock.start();
    held.reset();
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QTest::qWait(500);
    QCOMPARE(server.messages().size(), 2);
}

void TestSmtpMailer::releaseLetsOnlyThatMessageGo()
{
    // Three messages on their way, all ends held. Releasing the second one's end lets nothing
    // reach the server while the first waits; releasing the first then brings both, in order,
    // and the third stays held until it is dropped.
    SmtpTestServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    SmtpMailer mail;
    setUpMessage(mail, server.host(), server.port());
    mail.openConnection();
    QList<quint64> holds;
    for (const char* name : {"ann", "bob", "cy"}) {
        // compose() takes the recipient into the job, so changing the field for the next message
        // leaves those already queued as they are.
        mail.m_recipient = QString::fromLatin1(name) + "@example.org";
        const auto job = mail.compose();
        QVERIFY2(job.has_value(), qPrintable(mail.lastError()));
        QVERIFY(mail.sendComposed(*job, true));
        holds << mail.lastEndHold();
    }
    // The set drops duplicates, so a size of 3 means that no two messages share a number. With a
    // shared one a release could let the wrong message go.
    QCOMPARE(QSet<quint64>(holds.begin(), holds.end()).size(), 3);
    QSignalSpy finished(&mail, &SmtpMailer::sendFinished);
    mail.releaseMessageEnd(holds[1]);
    QTest::qWait(700);
    QCOMPARE(server.messages().size(), 0);
    QCOMPARE(finished.size(), 0);
    mail.releaseMessageEnd(holds[0]);
    // Two outcomes from one release: the second message was already free and had just been waiting
    // for its turn.
    QTRY_COMPARE(finished.size(), 2);
    QVERIFY(finished[0].first().toBool() && finished[1].first().toBool());
    QCOMPARE(server.messages().size(), 2);
    QCOMPARE(server.messages()[0].recipients, QStringList{"ann@example.org"});
    QCOMPARE(server.messages()[1].recipients, QStringList{"bob@example.org"});
    // A release of a message already through changes nothing for the one behind it.
    mail.releaseMessageEnd(holds[1]);
    QTest::qWait(500);
    QCOMPARE(server.messages().size(), 2);
    mail.dropHeldMessages();
    QTRY_VERIFY(!mail.isBusy());
    QTest::qWait(300);
    QCOMPARE(finished.size(), 2);
    QCOMPARE(server.messages().size(), 2);
    mail.closeConnection();
}

// The envelope columns hold what the server must see; two empty ones mean that the message has to
// be refused.
void TestSmtpMailer::addressesOutsideAscii_data()
{
    QTest::addColumn<bool>("smtpUtf8");       // the server offers SMTPUTF8
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<QString>("envelopeSender"); // empty: the message is refused
    QTest::addColumn<QString>("envelopeRecipient");
    QTest::addColumn<bool>("asksSmtpUtf8");

    const QString team = "team@example.org";
    // The domain becomes lower-case ASCII, while the local part keeps its capital A, since only
    // the receiving server may say whether case matters there.
    QTest::newRow("domain, plain server") << false << team << "Ann@B\u00fccher.de" << team
                                          << "Ann@xn--bcher-kva.de" << false;
    // With the domain in its ASCII form the whole address is ASCII, so SMTPUTF8 is not asked for
    // although the server offers it.
    QTest::newRow("domain, SMTPUTF8 server") << true << team << "ann@b\u00fccher.de" << team
                                             << "ann@xn--bcher-kva.de" << false;
    QTest::newRow("local part, SMTPUTF8 server") << true << team << "andr\u00e9@exemple.fr" << team
                                                 << "andr\u00e9@exemple.fr" << true;
    // The domain is converted even where the local part has to stay in UTF-8.
    QTest::newRow("local part and domain, SMTPUTF8 server") << true << team << "z\u00f6e@b\u00fccher.de" << team
                                                            << "z\u00f6e@xn--bcher-kva.de" << true;
    // Here the recipient is plain and the sender alone makes the extension necessary.
    QTest::newRow("sender's local part, SMTPUTF8 server")
        << true << "\u00e9quipe@\u00e9t\u00e9.fr" << "ann@example.org" << "\u00e9quipe@xn--t-9fab.fr"
        << "ann@example.org" << true;
    QTest::newRow("local part, plain server") << false << team << "andr\u00e9@exemple.fr" << QString()
                                              << QString() << false;
    QTest::newRow("sender's local part, plain server") << false << "\u00e9quipe@example.org" << "ann@example.org"
                                                       << QString() << QString() << false;
}

void TestSmtpMailer::addressesOutsideAscii()
{
    QFETCH(bool, smtpUtf8);
    QFETCH(QString, sender);
    QFETCH(QString, recipient);
    QFETCH(QString, envelopeSender);
    QFETCH(QString, envelopeRecipient);
    QFETCH(bool, asksSmtpUtf8);

    SmtpTestServer::Options options;
    options.smtpUtf8 = smtpUtf8;
    SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    SmtpMailer mail;
    EventLog log(mail);
    setUpMessage(mail, server.host(), server.port());
    mail.m_addressCheckLevel = 1;
    mail.m_senderAddress = sender;
    mail.m_replyTo = sender;
    mail.m_recipient = recipient;

    mail.openConnection();
    const bool delivered = sendAndWait(mail);
    // An empty expected sender marks the rows to be refused, so this one column decides which
    // branch has to follow.
    QCOMPARE(delivered, !envelopeSender.isEmpty());
    if (delivered) {
        QCOMPARE(server.messages().size(), 1);
        const auto received = server.messages().first();
        QCOMPARE(received.mailFrom, envelopeSender);
        QCOMPARE(received.recipients, QStringList{envelopeRecipient});
        QCOMPARE(received.mailOptions.contains("SMTPUTF8"), asksSmtpUtf8);
        // The headers name the addresses the envelope names.
        QCOMPARE(QString::fromUtf8(headerLine(received.bytes, "To")), "To: " + envelopeRecipient);
        // Only the end is compared, because the sender's name stands before the address.
        QVERIFY(QString::fromUtf8(headerLine(received.bytes, "From")).endsWith('<' + envelopeSender + '>'));
    } else {
        // Refused before anything of it reached the server, with the reason; the session
        // itself is sound, so the next message goes over it.
        QVERIFY(server.messages().isEmpty());
        const QString failure = log.events.filter(QRegularExpression("^failed:")).value(0);
        // The failure has to name the address that caused it: the sender in the row where the
        // recipient is the plain one, otherwise the recipient.
        QVERIFY2(failure.contains("SMTPUTF8") && failure.contains(recipient == "ann@example.org" ? sender : recipient),
                 qPrintable(failure));
        QVERIFY(!mail.isSessionRefused());
        // Sender and recipient are made plain and the reply address is left. In the last row that
        // one still has letters outside ASCII and the message must go all the same, as it is no
        // part of the envelope.
        mail.m_senderAddress = "team@example.org";
        mail.m_recipient = "ann@example.org";
        QVERIFY(sendAndWait(mail));
        QCOMPARE(server.messages().size(), 1);
        QCOMPARE(server.messages().first().recipients, QStringList{"ann@example.org"});
    }
    mail.closeConnection();
}

void TestSmtpMailer::encodedWordLookalikesReachTheReaderAsTyped()
{
    SmtpTestServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    SmtpMailer mail;
    setUpMessage(mail, server.host(), server.port());
    // Read as encoded words, these would show a line break and a Bcc line.
    const QString name = "=?utf-8?b?QW5uDQpCY2M6IGV2ZUBleGFtcGxlLm9yZw==?=";
    const QString subject = "News =?utf-8?q?=0D=0ABcc:_eve@example.org?= today";
    mail.m_senderName = name;
    mail.m_subject = subject;
    QVERIFY(sendAndWait(mail));
    const QByteArray bytes = server.messages().value(0).bytes;
    QVERIFY(headerLine(bytes, "Bcc").isEmpty());
    // headerLine() gives the raw line; this gives the header's text without its name, to be
    // compared with what was typed.
    QCOMPARE(receivedmail::header(bytes, "Subject"), subject);
    QCOMPARE(receivedmail::header(bytes, "From"), name + " <team@example.org>");
}

// Follows a large message from its file on disk to the server: the file must be private while it
// is open, the hold must work as usual, the attachment must arrive unchanged, and the file must be
// gone in the end.
void TestSmtpMailer::bigAttachmentGoesOutFromAPrivateFileByteForByte()
{
    TestEnvironment env;
    SmtpTestServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    // 3,145,739 bytes. The size is no multiple of three, so the base64 text ends in padding. The
    // array starts uninitialized, and the loop below has to fill every byte of it.
    QByteArray content(3 * 1024 * 1024 + 11, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char((i * 2654435761u) >> 13);
    // Replaces five bytes with five, so the size stays the same.
    content.replace(1000, 5, "\r\n.\r\n"); // what would end the DATA command
    const QString attachment = TestEnvironment::writeFile(env.root() + "/video", content);

    SmtpMailer mail;
    setUpMessage(mail, server.host(), server.port());
    mail.m_attachmentPaths = attachment;
    auto job = mail.compose();
    QVERIFY2(job.has_value(), qPrintable(mail.lastError()));
    QVERIFY(job->message.isEmpty()); // not held in memory
    // The composed message is a file of the program's working folder that only its owner can
    // read, and that has no name anybody could open.
    QVERIFY(QDir(lw::tempHtmFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The folder lists no file, yet the process holds one open in it. Only its open descriptors
    // can show that.
    const QStringList open = openFilesIn(lw::tempHtmFolder());
    QCOMPARE(open.size(), 1);
    // The ending says both things at once: the name has been removed, and the mode lets the owner
    // alone read and write.
    QVERIFY2(open.first().endsWith(" (deleted) 600"), qPrintable(open.first()));

    // The end of the message waits for its release as for a message in memory.
    QSignalSpy finished(&mail, &SmtpMailer::sendFinished);
    // The job is moved, and the local one is then destroyed. The message has to keep its file open
    // by itself, or there would be nothing left to send after the release.
    QVERIFY(mail.sendComposed(std::move(*job), true));
    job.reset();
    QTest::qWait(700);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(server.messages().size(), 0);
    mail.releaseMessageEnd(mail.lastEndHold());
    QVERIFY(finished.wait(kSendTimeoutMs));
    QVERIFY(finished.first().first().toBool());

    const QByteArray bytes = server.messages().value(0).bytes;
    const qsizetype start = bytes.indexOf("filename=video");
    QVERIFY(start > 0);
    // The part's headers end at the first blank line after the file name; the 4 steps over its CR
    // LF CR LF.
    const qsizetype body = bytes.indexOf("\r\n\r\n", start) + 4;
    // The next boundary begins with two hyphens on a new line. Base64 has no hyphen, so the first
    // match cannot lie inside the content.
    const qsizetype end = bytes.indexOf("\r\n--", body);
    // fromBase64() passes over the line breaks by default, so the wrapped text can be decoded in
    // one piece.
    QCOMPARE(QByteArray::fromBase64(bytes.mid(body, end - body)), content);
    // Its file went with the message.
    QTRY_VERIFY(openFilesIn(lw::tempHtmFolder()).isEmpty());
}

// Starts a QCoreApplication and runs the slots. The moc file is included below because the class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSmtpMailer)
#include "test_SmtpMailer.moc"
