// The SMTP server's replies, as the program's mail component reads them in its own thread
// (libcurl behind SmtpMailer): a server may answer anything, in any order, and end the
// connection anywhere. Whatever it does, a message counts as delivered exactly when the server
// answered its end with 250, and never twice; nothing the component shows (status lines,
// failures) holds a control character; an address with letters outside ASCII goes only to a
// server whose EHLO offered SMTPUTF8, and is not held back from one that did.
//
// Input: a byte of options, then the server's reply lines, one per line ("\n"; "\r" is
// dropped): the greeting first, then one reply for each command the client sends.
#include "FuzzSupport.h"
#include "ScriptedSmtpServer.h"

#include "sending/SmtpMailer.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Far longer than any input takes: the server ends a connection after two seconds of silence.
constexpr int kLongestInputMs = 20000;

fuzz::ScriptedSmtpServer& server()
{
    static fuzz::ScriptedSmtpServer instance;
    return instance;
}

bool isShown(QChar c)
{
    return c.unicode() >= 0x20 && c.unicode() != 0x7F && c.category() != QChar::Other_Control &&
           c.category() != QChar::Separator_Line && c.category() != QChar::Separator_Paragraph;
}

void checkShown(const QString& text, const char* what)
{
    for (QChar c : text) {
        fuzz::check(isShown(c), "nothing shown to the user holds a control character",
                    QString::fromLatin1(what) + QStringLiteral(": U+") +
                        QString::number(c.unicode(), 16).rightJustified(4, u'0') + QLatin1Char('\n') + text);
    }
}

std::vector<std::string> replyLines(const QByteArray& script)
{
    std::vector<std::string> lines;
    for (QByteArray line : script.split('\n')) {
        line.replace('\r', QByteArray());
        lines.push_back(line.toStdString());
    }
    return lines;
}

// Each message carries its number in its subject, so the server's copy can be told apart.
QString subjectOf(quint64 number)
{
    return QStringLiteral("Message %1 of the run").arg(number);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    fuzz::check(server().isListening(), "the scripted server listens");
    const quint8 options = data[0];
    const int messageCount = options % 3 + 1;
    const bool keepConnection = options & 4;
    const bool outsideAscii = options & 8;
    const bool allAtOnce = options & 16;
    const bool login = options & 32;
    static quint64 lastNumber = 0;
    const quint64 firstNumber = lastNumber + 1;
    lastNumber += quint64(messageCount);

    server().start(replyLines(fuzz::bytes(data + 1, size - 1)));

    QString events;
    std::vector<int> succeeded(std::size_t(messageCount), 0);
    std::vector<int> finished(std::size_t(messageCount), 0);
    {
        auto mailer = std::make_unique<lw::SmtpMailer>();
        mailer->m_smtpHost = QStringLiteral("127.0.0.1");
        mailer->m_smtpPort = server().port();
        mailer->m_senderAddress = QStringLiteral("team@example.org");
        mailer->m_replyTo = mailer->m_senderAddress;
        mailer->m_senderName = QStringLiteral("Team");
        mailer->m_recipient =
            outsideAscii ? QStringLiteral("j\u00f6rg@example.org") : QStringLiteral("ann@example.org");
        mailer->m_body = QStringLiteral("Hello,\r\n.a line that starts with a dot\r\n");
        if (login) {
            mailer->m_useLogin = true;
            mailer->m_loginName = QStringLiteral("team");
            mailer->m_loginPassword = QStringLiteral("secret");
        }
        if (keepConnection)
            mailer->openConnection();

        QEventLoop loop;
        std::vector<int> live; // the messages handed over, whose events come in this order
        std::size_t reported = 0;
        int handedOver = 0;
        const auto handOver = [&] {
            const int index = handedOver++;
            mailer->m_subject = subjectOf(firstNumber + quint64(index));
            bool sent = false;
            if (allAtOnce) {
                const auto job = mailer->compose();
                sent = job && mailer->sendComposed(*job);
            } else {
                sent = mailer->send();
            }
            if (sent)
                live.push_back(index);
            else
                checkShown(mailer->lastError(), "a refusal");
        };
        // One after the other: the next message once the last one is through.
        const auto handOverNext = [&] {
            const std::size_t before = live.size();
            while (handedOver < messageCount && live.size() == before)
                handOver();
        };
        const auto current = [&]() -> std::size_t {
            fuzz::check(reported < live.size(), "no events beyond the messages handed over", events);
            return std::size_t(live[reported]);
        };
        QObject::connect(mailer.get(), &lw::SmtpMailer::statusChanged, [&](const QString& line) {
            checkShown(line, "a status line");
            events += QStringLiteral("status: ") + line + QLatin1Char('\n');
        });
        QObject::connect(mailer.get(), &lw::SmtpMailer::sendFailed, [&](const QString& explanation) {
            checkShown(explanation, "a failure");
            events += QStringLiteral("failed: ") + explanation + QLatin1Char('\n');
        });
        QObject::connect(mailer.get(), &lw::SmtpMailer::sendSucceeded, [&] {
            ++succeeded[current()];
            events += QStringLiteral("succeeded\n");
        });
        QObject::connect(mailer.get(), &lw::SmtpMailer::sendFinished, [&](bool) {
            ++finished[current()];
            ++reported;
            if (!allAtOnce)
                handOverNext();
            if (reported == live.size())
                loop.quit();
        });
        if (allAtOnce) {
            while (handedOver < messageCount)
                handOver();
        } else {
            handOverNext();
        }
        if (!live.empty()) {
            bool timedOut = false;
            QTimer::singleShot(kLongestInputMs, &loop, [&] {
                timedOut = true;
                loop.quit();
            });
            loop.exec();
            fuzz::check(!timedOut, "the component reports every message in bounded time", events);
        }
        if (keepConnection)
            mailer->closeConnection();
    }
    const fuzz::ScriptedSmtpServer::Outcome outcome = server().stop();
    const QString report = events + QStringLiteral("-- the server received:\n") +
                           QString::fromUtf8(outcome.dialogue.data(), qsizetype(outcome.dialogue.size()));

    fuzz::check(outcome.violation.empty(), outcome.violation.c_str(), report);
    // Held back for want of SMTPUTF8 right after the server offered it: the client ended the
    // connection there without a command more.
    fuzz::check(!events.contains(QLatin1String("(no SMTPUTF8)")) || outcome.endedAfterSmtpUtf8Offer == 0,
                "an address outside ASCII is held back only from a server that did not offer SMTPUTF8",
                report);
    for (int i = 0; i < messageCount; ++i) {
        const std::string subject = "Subject: " + subjectOf(firstNumber + quint64(i)).toStdString() + "\r\n";
        int accepted = 0;
        for (const auto& message : outcome.messages) {
            if (message.accepted && message.text.find(subject) != std::string::npos)
                ++accepted;
        }
        fuzz::check(finished[std::size_t(i)] <= 1 && succeeded[std::size_t(i)] <= 1,
                    "a message is reported once at most", report);
        fuzz::check(succeeded[std::size_t(i)] == 0 || accepted >= 1,
                    "a message counts as delivered only after a 250 to its end", report);
        // The server took it: a run that counted it as failed would send it again.
        fuzz::check(accepted == 0 || succeeded[std::size_t(i)] == 1,
                    "a message the server answered with 250 to its end counts as delivered", report);
        fuzz::check(accepted <= 1, "a message is delivered once at most", report);
    }
    return 0;
}
