/*
 * Shows one small account window in either an SMTP or a POP3 layout, and stores the SMTP login and
 * certificate path when OK is pressed. showInstance creates the window, sets the layout flag and
 * then loads it, in that order, because loading reads the flag to choose which fields to fill and
 * which to hide. A guarded pointer tracks the single instance. The window deletes itself on
 * closing, so the next opening starts again from the settings record.
 */
#include "settings/FrmParamPop.h"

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

// QPointer does not own the window; it turns null when the window is destroyed. That is what lets
// showInstance create a fresh one after a close instead of touching a deleted object.
QPointer<FrmParamPop> g_instance;

template <typename W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

FrmParamPop::FrmParamPop(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmParamPop"));
    // Without this a closed window would only be hidden, and showInstance would bring back its old
    // field contents instead of reading the settings again.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* grid = new QGridLayout(this);
    // The two labels keep the wording this window has always had.
    grid->addWidget(named(new QLabel(QStringLiteral("Nom :"), this), "lblName"), 0, 0);
    m_txtName = named(new QLineEdit(this), "txtName");
    grid->addWidget(m_txtName, 0, 1, 1, 2);
    grid->addWidget(named(new QLabel(QStringLiteral("Mot de passe :"), this), "lblPassWord"), 1, 0);
    m_txtPassWord = named(new QLineEdit(this), "txtPassWord");
    m_txtPassWord->setEchoMode(QLineEdit::Password);
    grid->addWidget(m_txtPassWord, 1, 1, 1, 2);
    // The certificate file of a server whose certificate the system does not trust: the
    // login is only given to a server whose certificate verifies.
    m_lblCertFile = named(new QLabel(QStringLiteral("Certificat :"), this), "lblCertFile");
    grid->addWidget(m_lblCertFile, 2, 0);
    m_txtCertFile = named(new QLineEdit(this), "txtCertFile");
    m_txtCertFile->setPlaceholderText(QStringLiteral("PEM file; empty: the system's certificates"));
    grid->addWidget(m_txtCertFile, 2, 1);
    m_cmdCertFile = named(new QPushButton(QStringLiteral("..."), this), "cmdCertFile");
    grid->addWidget(m_cmdCertFile, 2, 2);
    connect(m_cmdCertFile, &QPushButton::clicked, this, &FrmParamPop::cmdCertFile_Click);
    m_lblCheckPop = named(new QLabel(this), "lblCheckPop");
    m_lstMin = named(new QComboBox(this), "lstMin");
    m_lblMin = named(new QLabel(QStringLiteral("minute(s)"), this), "lblMin");
    auto* minutes = new QHBoxLayout;
    minutes->addWidget(m_lblCheckPop);
    minutes->addWidget(m_lstMin);
    minutes->addWidget(m_lblMin);
    minutes->addStretch();
    grid->addLayout(minutes, 3, 0, 1, 3);
    auto* ok = named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    // The window is a plain QWidget, not a QDialog, so marking the button as default does not by
    // itself make Enter press it; keyPressEvent does that.
    ok->setDefault(true);
    grid->addWidget(ok, 4, 2);
    grid->setColumnStretch(1, 1);
    connect(ok, &QPushButton::clicked, this, &FrmParamPop::cmdOK_Click);
    resize(340, 140);
}

FrmParamPop::~FrmParamPop() = default;

FrmParamPop* FrmParamPop::instance()
{
    return g_instance;
}

FrmParamPop* FrmParamPop::showInstance(QWidget* parent, bool isPop3)
{
    // An open window keeps the layout it was loaded with, and OK keeps acting on it.
    if (!g_instance) {
        g_instance = new FrmParamPop(parent);
        // The flag must be set before Form_Load, which runs once and picks the layout from it.
        // Setting it later would not change the fields but would change what OK does.
        g_instance->m_isPop3 = isPop3;
        g_instance->Form_Load();
    }
    g_instance->show();
    g_instance->raise();
    g_instance->activateWindow();
    return g_instance;
}

void FrmParamPop::Form_Load()
{
    // A second load would add the minute entries to the POP3 list again and overwrite what the
    // user has typed.
    if (m_loaded)
        return;
    m_loaded = true;
    if (m_isPop3)
        InitPop3Parameters();
    else
        InitSmtpParameters();
}

void FrmParamPop::InitSmtpParameters()
{
    const SettingsRecord& s = mdVar();
    setWindowTitle(QStringLiteral("SMTP Parameters"));
    m_lblCheckPop->hide();
    m_lblMin->hide();
    m_lstMin->hide();
    m_txtName->setText(s.g_strSMTPUserName);
    m_txtPassWord->setText(s.g_strSMTPPassword);
    m_txtCertFile->setText(s.g_strSMTPCertFile);
}

void FrmParamPop::InitPop3Parameters()
{
    const SettingsRecord& s = mdVar();
    setWindowTitle(QStringLiteral("POP3 Parameters"));
    // The list has to be filled before the index is set below, since an empty combo box has
    // nothing to select. The stored minutes are used directly as the row number.
    m_lstMin->addItems(options::pauseEntries(59));
    m_txtName->setText(s.g_strPOPUserName);
    m_txtPassWord->setText(s.g_strPOPPassword);
    m_lblCertFile->hide();
    m_txtCertFile->hide();
    m_cmdCertFile->hide();
    m_lstMin->setCurrentIndex(s.g_nCheckMin);
}

void FrmParamPop::keyPressEvent(QKeyEvent* event)
{
    // As in any dialog: Enter presses OK, Escape closes without storing anything.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        cmdOK_Click();
        break;
    case Qt::Key_Escape:
        close();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void FrmParamPop::cmdOK_Click()
{
    if (!m_isPop3) {
        QString error;
        // The login is stored before the certificate path, and the window closes only after both
        // calls succeed. Name and password are passed exactly as typed, while the path loses the
        // blanks around it.
        if (!smtpaccount::storeLogin(mdVar(), m_txtName->text(), m_txtPassWord->text(), &error)) {
            // The window stays open with what was typed, so nothing has to be entered again.
            Prompter::tell(error, Prompter::Icon::Critical);
            return;
        }
        if (!smtpaccount::storeCertificateFile(mdVar(), m_txtCertFile->text().trimmed(), &error)) {
            Prompter::tell(error, Prompter::Icon::Critical);
            return;
        }
    }
    close();
}

void FrmParamPop::cmdCertFile_Click()
{
    const QString current = m_txtCertFile->text().trimmed();
    // The file dialog starts in the folder of the current entry: /etc/ssl/mail.pem opens it in
    // /etc/ssl. An empty result keeps the box unchanged, and a chosen path is stored only on OK.
    const QString path = Prompter::instance().openFileName(
        QStringLiteral("Certificate of the SMTP server"),
        current.isEmpty() ? QString() : QFileInfo(current).absolutePath(),
        QStringLiteral("Certificates (*.pem *.crt *.cer);;All files (*)"));
    if (!path.isEmpty())
        m_txtCertFile->setText(path);
}

} // namespace lw
