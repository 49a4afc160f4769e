#pragma once

#include "sending/MailTransport.h"

#include <QList>
#include <QString>
#include <QStringList>

// A transport that sends nothing: it keeps every message handed to it and answers each one
// from the event loop, as the real one does, with the status lines and outcome set in advance.
class FakeMailTransport final : public lw::MailTransport
{
    Q_OBJECT

public:
    using lw::MailTransport::MailTransport;

    // The next message fails with this explanation (once).
    void failNext(const QString& explanation) { m_failures.append(explanation); }
    // The next message fails as if the server could not be reached or refused the login.
    void refuseSessionNext(const QString& explanation) { m_failures.append(kSessionMark + explanation); }

    QList<lw::SmtpJob> jobs;
    int closeCount = 0;
    QStringList statusLines{QStringLiteral("250 2.0.0 OK")};

    void send(const lw::SmtpJob& job) override;
    void closeConnection() override { ++closeCount; }

private:
    static constexpr QChar kSessionMark = QChar(0x1);
    QStringList m_failures;
};
