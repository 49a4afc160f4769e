/*
 * Sends one message through a real SmtpMailer to a scripted TCP server in the same process and
 * checks whether a recipient with a non-ASCII local part is delivered or refused. Each data row
 * holds the raw replies to EHLO and HELO and the expected outcome; the test starts the server with
 * them, sends, and compares the mailer's signals with what the server recorded. The server runs on
 * the test's own event loop, so it answers only while the test waits in that loop, and it must be
 * listening before its port is read.
 */
#include "sending/SmtpMailer.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using lw::SmtpMailer;

namespace {

constexpr int kSendTimeoutMs = 30000;

// A server that answers EHLO and HELO with the replies it is given (CR LF between the lines),
// and everything else as a plain server would. It keeps the MAIL FROM lines it is sent.
class GreetingServer : public QObject
{
public:
    // Both replies come without their final CR LF, which serve() adds. An empty HELO reply would
    // go out as a bare CR LF, so rows that leave it empty count on EHLO being enough.
    GreetingServer(QByteArray ehloReply, QByteArray heloReply)
        : m_ehloReply(std::move(ehloReply)), m_heloReply(std::move(heloReply))
    {
        connect(&m_listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_listener.nextPendingConnection()) {
                // The listener owns its sockets as children; without this a closed socket would
                // stay until the listener itself goes.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                socket->write("220 fake ESMTP\r\n");
                // The socket is also the context object, so the connection ends with it and the
                // lambda cannot run on a deleted socket.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
            }
        });
    }
    // Port 0 lets the system choose a free one, so port() means something only after this call
    // succeeded.
    bool listen() { return m_listener.listen(QHostAddress::LocalHost, 0); }
    int port() const { return m_listener.serverPort(); }
    QList<QByteArray> mailFrom;
    int messages = 0;

private:
    void serve(QTcpSocket* socket)
    {
        // TCP keeps no line borders: one readyRead may bring several commands or half of one. The
        // loop takes the complete lines and leaves a partial one buffered for the next signal.
        while (socket->canReadLine()) {
            const QByteArray line = socket->readLine();
            // Between DATA and the lone dot a line is content. Without this check a body line that
            // starts with QUIT would be answered as a command.
            if (m_inData) {
                if (line == ".\r\n") {
                    m_inData = false;
                    ++messages;
                    socket->write("250 queued\r\n");
                }
                continue;
            }
            const QByteArray command = line.left(4).toUpper();
            if (command == "EHLO") {
                socket->write(m_ehloReply + "\r\n");
            } else if (command == "HELO") {
                socket->write(m_heloReply + "\r\n");
            } else if (command == "MAIL") {
                // Trimming takes off the CR LF, so a test can check how the command ends.
                mailFrom << line.trimmed();
                socket->write("250 ok\r\n");
            } else if (command == "RCPT") {
                socket->write("250 ok\r\n");
            } else if (command == "DATA") {
                m_inData = true;
                socket->write("354 go on\r\n");
            } else if (command == "QUIT") {
                socket->write("221 bye\r\n");
                socket->disconnectFromHost();
            } else {
                socket->write("502 not here\r\n");
            }
        }
    }

    QByteArray m_ehloReply;
    QByteArray m_heloReply;
    bool m_inData = false;
    QTcpServer m_listener;
};

} // namespace

// An address with letters outside ASCII in its local part goes only to a server whose reply to
// EHLO lists SMTPUTF8 among its extensions (RFC 6531 3.4).
class TestSmtpExtensions : public QObject
{
    Q_OBJECT

private slots:
    void utf8AddressGoesOnlyWhereEhloOffersSmtpUtf8_data();
    void utf8AddressGoesOnlyWhereEhloOffersSmtpUtf8();
};

void TestSmtpExtensions::utf8AddressGoesOnlyWhereEhloOffersSmtpUtf8_data()
{
    QTest::addColumn<QByteArray>("ehloReply");
    QTest::addColumn<QByteArray>("heloReply");
    QTest::addColumn<bool>("delivered");
    QTest::newRow("offered by EHLO") << QByteArray("250-fake\r\n250-8BITMIME\r\n250 SMTPUTF8") << QByteArray()
                                     << true;
    // The refused EHLO leaves HELO as the way in. A HELO reply lists no extensions, so the keyword
    // in it must not count.
    QTest::newRow("EHLO refused, HELO names it")
        << QByteArray("502 no EHLO here") << QByteArray("250 SMTPUTF8") << false;
    QTest::newRow("EHLO refused, HELO names it on a second line")
        << QByteArray("500 unknown") << QByteArray("250-fake\r\n250 SMTPUTF8") << false;
    // The first line of an EHLO reply names the server; extensions start on the second. A keyword
    // standing alone on the first line offers nothing.
    QTest::newRow("the server's name, not an extension")
        << QByteArray("250 SMTPUTF8") << QByteArray() << false;
    QTest::newRow("no extensions") << QByteArray("250-fake\r\n250 8BITMIME") << QByteArray() << false;
    // Lines without a reply code, which the mail library passes over, are no part of the reply.
    QTest::newRow("offered after a line that is no reply line")
        << QByteArray("250-fake\r\nwelcome\r\n250 SMTPUTF8") << QByteArray() << true;
    // Neither "2 fake" nor "250x" is three digits followed by a space or hyphen. With both passed
    // over, "250-fake" is the name line and the last line a true extension.
    QTest::newRow("offered after the server's name and a line that is no reply line")
        << QByteArray("2 fake\r\n250-fake\r\n250x\r\n250 SMTPUTF8") << QByteArray() << true;
    // The reply's code is that of its last line: EHLO is answered with 250 (RFC 5321 4.1.1.1).
    QTest::newRow("listed in a reply that ends in another code")
        << QByteArray("250-fake\r\n250-SMTPUTF8\r\n220 fake") << QByteArray() << false;
    QTest::newRow("the server's name after a line that is no reply line")
        << QByteArray("welcome\r\n250 SMTPUTF8") << QByteArray() << false;
}

void TestSmtpExtensions::utf8AddressGoesOnlyWhereEhloOffersSmtpUtf8()
{
    QFETCH(QByteArray, ehloReply);
    QFETCH(QByteArray, heloReply);
    QFETCH(bool, delivered);
    GreetingServer server(ehloReply, heloReply);
    QVERIFY(server.listen());

    SmtpMailer mail;
    mail.m_smtpHost = "127.0.0.1";
    mail.m_smtpPort = server.port();
    // Sender and reply address are plain ASCII, so the recipient alone decides whether the
    // extension is needed.
    mail.m_senderAddress = "team@example.org";
    mail.m_replyTo = "team@example.org";
    mail.m_recipient = "andr\u00e9@exemple.fr";
    mail.m_subject = "Spring news";
    mail.m_body = "Hello";
    // The spies are set up before send() so that no signal can be missed.
    QSignalSpy failed(&mail, &SmtpMailer::sendFailed);
    QSignalSpy finished(&mail, &SmtpMailer::sendFinished);
    QVERIFY2(mail.send(), qPrintable(mail.lastError()));
    QVERIFY(finished.wait(kSendTimeoutMs));
    QCOMPARE(finished.first().first().toBool(), delivered);
    QCOMPARE(server.messages, delivered ? 1 : 0);
    if (delivered) {
        QCOMPARE(server.mailFrom.size(), 1);
        // The parameter at the end of MAIL FROM is how a client tells the server that the envelope
        // holds UTF-8.
        QVERIFY(server.mailFrom.first().endsWith(" SMTPUTF8"));
    } else {
        // Refused before the envelope, with the reason.
        QVERIFY(server.mailFrom.isEmpty());
        // value(0) gives an empty default when no signal came, so the check below fails with a
        // message instead of reading past the end of the list.
        const QString failure = failed.value(0).value(0).toString();
        QVERIFY2(failure.contains("SMTPUTF8") && failure.contains("andr\u00e9@exemple.fr"),
                 qPrintable(failure));
    }
}

// Runs the tests with a QCoreApplication, which gives sockets and spies their event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestSmtpExtensions)
#include "test_SmtpExtensions.moc"
