#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <QString>

#include <future>
#include <memory>

namespace lw {

class MessageFile;

// Where and how to reach the SMTP server.
struct SmtpServer
{
    QString host;
    int port = 25;
    bool useLogin = false;
    QString userName;
    QString password;
    // Extra trust anchors for the server's certificate (PEM file); empty: the system's, or the
    // bundle named by SSL_CERT_FILE.
    QString caCertificates;
};

// A message written in another thread: its text, CR LF line ends, or why it could not be
// written.
struct WrittenMessage
{
    QByteArray bytes;
    QString error;
};

// One message on its way to the server.
struct SmtpJob
{
    SmtpServer server;
    QString mailFrom;   // envelope sender, without angle brackets
    QString recipient;  // envelope recipient, without angle brackets
    QByteArray message; // the composed message, CR LF line ends
    // A message with large attachments is kept in a file instead, and message stays empty.
    std::shared_ptr<const MessageFile> messageFile;
    // Or a message still being written in another thread: the transport waits for it when its
    // turn comes, and the message fails with the reason if it cannot be written.
    std::shared_future<WrittenMessage> writing;
    // Keep the connection for the next message (between OpenConnection and CloseConnection);
    // otherwise it is closed once this message is through.
    bool keepConnection = false;
    // Not 0: the server gets the envelope and the text, but not the end of the message (the
    // line that commits it) before the transport's releaseMessageEnd() with this number.
    quint64 endHold = 0;
    // The messages handed over while another one was still on its way share this number with
    // it. Once the server refuses the session (the login above all) to one of them, the rest
    // fail with that refusal without a session of their own: servers lock an account after a
    // few refused logins. 0: a message of its own.
    quint64 attempt = 0;
};

} // namespace lw
