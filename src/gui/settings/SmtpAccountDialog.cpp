#include "settings/SmtpAccountDialog.h"

#include "common/NamedWidget.h"
#include "common/Prompter.h"
#include "settings/OptionsRules.h"
#include "settings/SettingsRecord.h"
#include "settings/SmtpAccount.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QKeyEvent>
#include <QPushButton>

namespace lw {
namespace {

QPointer<SmtpAccountDialog> g_instance;

} // namespace

SmtpAccountDialog::SmtpAccountDialog(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmParamPop"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* grid = new QGridLayout(this);
    // The two labels keep the wording this window has always had.
    grid->addWidget(named(new QLabel(QStringLiteral("Nom :"), this), "lblName"), 0, 0);
    m_nameEdit = named(new QLineEdit(this), "txtName");
    grid->addWidget(m_nameEdit, 0, 1, 1, 2);
    grid->addWidget(named(new QLabel(QStringLiteral("Mot de passe :"), this), "lblPassWord"), 1, 0);
    m_passwordEdit = named(new QLineEdit(this), "txtPassWord");
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    grid->addWidget(m_passwordEdit, 1, 1, 1, 2);
    // The certificate file of a server whose certificate the system does not trust: the
    // login is only given to a server whose certificate verifies.
    m_certFileLabel = named(new QLabel(QStringLiteral("Certificat :"), this), "lblCertFile");
    grid->addWidget(m_certFileLabel, 2, 0);
    m_certFileEdit = named(new QLineEdit(this), "txtCertFile");
    m_certFileEdit->setPlaceholderText(QStringLiteral("PEM file"));
    grid->addWidget(m_certFileEdit, 2, 1);
    m_certFileButton = named(new QPushButton(QStringLiteral("..."), this), "cmdCertFile");
    grid->addWidget(m_certFileButton, 2, 2);
    connect(m_certFileButton, &QPushButton::clicked, this, &SmtpAccountDialog::chooseCertificateFile);
    // Which file to give is the question the field raises, and a placeholder is too narrow to
    // answer it: the answer stays under the field, whole, at any width of the window.
    const QString certFileHint =
        QStringLiteral("A PEM file with the server's own certificate, or with the certificate of the "
                       "authority that signed it: either works. Empty: the system's certificates.");
    m_certFileHint = named(new QLabel(certFileHint, this), "lblCertFileHint");
    m_certFileHint->setWordWrap(true);
    m_certFileHint->setForegroundRole(QPalette::PlaceholderText);
    m_certFileEdit->setToolTip(certFileHint);
    grid->addWidget(m_certFileHint, 3, 1, 1, 2);
    m_checkPopLabel = named(new QLabel(this), "lblCheckPop");
    m_minutesCombo = named(new QComboBox(this), "lstMin");
    m_minutesLabel = named(new QLabel(QStringLiteral("minute(s)"), this), "lblMin");
    auto* minutes = new QHBoxLayout;
    minutes->addWidget(m_checkPopLabel);
    minutes->addWidget(m_minutesCombo);
    minutes->addWidget(m_minutesLabel);
    minutes->addStretch();
    grid->addLayout(minutes, 4, 0, 1, 3);
    auto* ok = named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    ok->setDefault(true);
    grid->addWidget(ok, 5, 2);
    grid->setColumnStretch(1, 1);
    connect(ok, &QPushButton::clicked, this, &SmtpAccountDialog::accept);
    // Tall enough for the hint wrapped to the window's width: a window's height does not follow
    // the lines of a wrapped label by itself.
    resize(340, qMax(140, heightForWidth(340)));
}

SmtpAccountDialog::~SmtpAccountDialog() = default;

SmtpAccountDialog* SmtpAccountDialog::instance()
{
    return g_instance;
}

SmtpAccountDialog* SmtpAccountDialog::showInstance(QWidget* parent, bool isPop3)
{
    // An open window keeps the layout it was loaded with, and OK keeps acting on it.
    if (!g_instance) {
        g_instance = new SmtpAccountDialog(parent);
        g_instance->m_pop3 = isPop3;
        g_instance->load();
    }
    g_instance->show();
    g_instance->raise();
    g_instance->activateWindow();
    return g_instance;
}

void SmtpAccountDialog::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    if (m_pop3)
        layOutForPop3();
    else
        layOutForSmtp();
}

void SmtpAccountDialog::layOutForSmtp()
{
    const SettingsRecord& s = appSettings();
    setWindowTitle(QStringLiteral("SMTP Parameters"));
    m_checkPopLabel->hide();
    m_minutesLabel->hide();
    m_minutesCombo->hide();
    m_nameEdit->setText(s.m_smtpUserName);
    m_passwordEdit->setText(s.m_smtpPassword);
    m_certFileEdit->setText(s.m_smtpCertFile);
}

void SmtpAccountDialog::layOutForPop3()
{
    const SettingsRecord& s = appSettings();
    setWindowTitle(QStringLiteral("POP3 Parameters"));
    m_minutesCombo->addItems(options::pauseEntries(59));
    m_nameEdit->setText(s.m_popUserName);
    m_passwordEdit->setText(s.m_popPassword);
    m_certFileLabel->hide();
    m_certFileEdit->hide();
    m_certFileButton->hide();
    m_certFileHint->hide();
    m_minutesCombo->setCurrentIndex(s.m_checkMin);
}

void SmtpAccountDialog::keyPressEvent(QKeyEvent* event)
{
    // As in any dialog: Enter presses OK, Escape closes without storing anything.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        accept();
        break;
    case Qt::Key_Escape:
        close();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void SmtpAccountDialog::accept()
{
    if (!m_pop3) {
        QString error;
        if (!smtpaccount::storeLogin(appSettings(), m_nameEdit->text(), m_passwordEdit->text(), &error)) {
            // The window stays open with what was typed, so nothing has to be entered again.
            Prompter::tell(error, Prompter::Icon::Critical);
            return;
        }
        if (!smtpaccount::storeCertificateFile(appSettings(), m_certFileEdit->text().trimmed(), &error)) {
            Prompter::tell(error, Prompter::Icon::Critical);
            return;
        }
    }
    close();
}

void SmtpAccountDialog::chooseCertificateFile()
{
    const QString current = m_certFileEdit->text().trimmed();
    const QString path = Prompter::instance().openFileName(
        QStringLiteral("Certificate of the SMTP server"),
        current.isEmpty() ? QString() : QFileInfo(current).absolutePath(),
        QStringLiteral("Certificates (*.pem *.crt *.cer);;All files (*)"));
    if (!path.isEmpty())
        m_certFileEdit->setText(path);
}

} // namespace lw
