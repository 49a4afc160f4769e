// A mailing run without a window, for the tests that kill the sending process mid-run: it
// sends the recipients table of a database through the sending engine as the sending window
// would, in one group with the status columns written.
//
//   letterwind_headless_mailing DATABASE TABLE FIELD PORT [not-yet-sent]
//
// LETTERWIND_HOME and XDG_CONFIG_HOME come from the test. Prints "ended=<reason> sent=<count>".

#include "common/Prompter.h"
#include "recipients/ConditionForms.h"
#include "sending/SendingClock.h"
#include "sending/SendingDocument.h"
#include "sending/SendingEngine.h"
#include "sending/TcpConnectionProbe.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include <QCoreApplication>
#include <QTextStream>

#include <limits>

namespace {

class AnswerOk final : public lw::Prompter
{
public:
    Answer message(const QString&, Buttons, Icon, const QString&) override { return Answer::Ok; }
    std::optional<QString> input(const QString&, const QString&, const QString&) override { return {}; }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        QTextStream(stderr) << "usage: letterwind_headless_mailing DATABASE TABLE FIELD PORT [not-yet-sent]\n";
        return 2;
    }
    lw::text::setCurrentLanguage(lw::text::Language::English);
    AnswerOk prompter;
    lw::Prompter::setInstance(&prompter);

    lw::SettingsRecord& s = lw::appSettings();
    s.m_smtpServer = QStringLiteral("127.0.0.1");
    s.m_smtpPort = args[4].toInt();
    s.m_mailsPerGroup = std::numeric_limits<qint32>::max();
    s.m_hourInterval = 0;
    s.m_minInterval = 0;
    s.m_updateDatabaseWhileSending = true;
    s.m_emailValidation = 1;

    lw::SendingDocument d;
    d.fromName = QStringLiteral("Shop of [Name]");
    d.fromMail = QStringLiteral("shop@example.org");
    d.subject = QStringLiteral("News for [Name]");
    d.body = QStringLiteral("Dear [Name],\r\nhere is our news.\r\n");
    d.databasePath = args[1];
    d.databaseTable = args[2];
    d.databaseField = args[3];
    if (args.value(5) == QLatin1String("not-yet-sent")) {
        // The stored form of "TavIsSent = False" (a yes/no field, operator "=").
        d.condition = lw::condition::sqlFromStoredCondition(QStringLiteral("TavIsSent\u00a71\u00a70\u00a70"));
        d.conditionText = d.condition.text;
    }

    lw::SendingEngine engine(d, false, QString(), lw::SendingClock::instance(),
                             std::make_unique<lw::TcpConnectionProbe>());
    QObject::connect(&engine, &lw::SendingEngine::ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    engine.load();
    QCoreApplication::exec();
    QTextStream(stdout) << "ended=" << engine.endReason() << " sent=" << engine.sent() << '\n';
    engine.closeDown();
    lw::Prompter::setInstance(nullptr);
    return 0;
}
