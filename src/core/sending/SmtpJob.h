#pragma once

#include <QByteArray>
#include <QString>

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

// One message on its way to the server.
struct SmtpJob
{
    SmtpServer server;
    QString mailFrom;   // envelope sender, without angle brackets
    QString recipient;  // envelope recipient, without angle brackets
    QByteArray message; // the composed message, CR LF line ends
    // A message with large attachments is kept in a file instead, and message stays empty.
    std::shared_ptr<const MessageFile> messageFile;
    // Keep the connection for the next message (between OpenConnection and CloseConnection);
    // otherwise it is closed once this message is through.
    bool keepConnection = false;
};

} // namespace lw
