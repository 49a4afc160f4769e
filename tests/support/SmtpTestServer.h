#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Starts a real SMTP server for one test on 127.0.0.1, at a port the system picks, and stops it
// (by its own process id) when the object goes.
//  - start(): Debian's aiosmtpd, for whole dialogues: STARTTLS with a certificate made for the
//    test, AUTH, rejected recipients, a slow reply to the message, connections the server ends.
//    It keeps every message it accepts, and counts connections and login attempts.
//  - startSink(): Postfix's smtp-sink, which accepts everything fast and counts sessions and
//    messages.
class SmtpTestServer
{
public:
    struct Options
    {
        bool startTls = false; // offer STARTTLS with a certificate for 127.0.0.1
        QString userName;      // non-empty: offer AUTH and accept this login only
        QString password;
        bool authWithoutTls = false; // offer AUTH before STARTTLS as well
        QString authRefusal;         // the answer to a wrong login (535 when empty; 421 also closes)
        QString rejectPattern;       // recipients matching this regular expression get 550
        double dataDelaySeconds = 0; // wait this long before accepting each message
        // Faults of real servers:
        int limitPerConnection = 0; // > 0: after this many messages, MAIL gets 421 and the close
        // "now": the connection closes right after each accepted message's 250; "at-mail": it
        // closes without an answer when the next MAIL comes.
        QString closeAfterAccept;
        bool dropAfterData = false; // stores each message, then drops the connection unanswered
        bool smtpUtf8 = false;      // offer SMTPUTF8 (RFC 6531); without it, a non-ASCII command gets 500

        // STARTTLS, then AUTH for this login only.
        static Options loginOverStartTls(const QString& userName, const QString& password)
        {
            Options options;
            options.startTls = true;
            options.userName = userName;
            options.password = password;
            return options;
        }
    };

    struct Received
    {
        QByteArray bytes; // the message as received, CR LF line ends
        QString mailFrom;
        QStringList mailOptions; // the parameters of MAIL FROM, such as "SMTPUTF8"
        QStringList recipients;
        int connection = 0; // 1-based number of the connection that carried it
        bool authenticated = false;
        bool tls = false;
    };

    struct SinkCounters
    {
        int sessions = 0; // connections ended
        int quits = 0;    // sessions that ended with QUIT
        int messages = 0;
    };

    SmtpTestServer();
    ~SmtpTestServer();
    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    bool start();
    bool start(const Options& options);
    bool startSink();
    void stop();

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return m_port; }
    QString errorString() const { return m_error; }
    // The server's certificate (PEM), for the client to trust; empty without STARTTLS.
    QString certificateFile() const { return m_certificate; }

    // aiosmtpd: what it has accepted so far, in order.
    QList<Received> messages() const;
    int connectionCount() const;
    // How many mail transactions were begun (MAIL commands), whether or not their message came.
    int mailCommandCount() const;
    // One line per AUTH attempt: "<mechanism> ok|refused tls=True|False".
    QStringList authAttempts() const;

    // smtp-sink: its counters as last reported (a session is reported when it ends).
    SinkCounters sinkCounters();

    // A port on 127.0.0.1 where nothing listens (picked by the system, then released).
    static int unusedPort();

private:
    bool makeCertificate();
    QString outFolder() const;

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    int m_probeSessions = 0;
    QString m_error;
    QString m_certificate;
    QByteArray m_sinkOutput;
};
