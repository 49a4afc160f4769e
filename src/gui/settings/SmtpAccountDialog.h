#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lw {

// The account window: the user name and password the mail component logs in with at an
// SMTP server that asks for them. OK stores them (the password sealed) and puts them in the
// settings record, so the next message uses them; closing the window otherwise stores
// nothing. One instance for the program, modeless.
class SmtpAccountDialog : public QWidget
{
    Q_OBJECT

public:
    explicit SmtpAccountDialog(QWidget* parent = nullptr);
    ~SmtpAccountDialog() override;

    // Opens the program's one account window, or brings the open one to the front as it is.
    static SmtpAccountDialog* showInstance(QWidget* parent, bool isPop3);
    static SmtpAccountDialog* instance();

    // Set before the window loads: false lays it out for the SMTP login.
    bool m_pop3 = false;

    void load();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layOutForSmtp();
    void layOutForPop3();
    void accept();
    void chooseCertificateFile();

    bool m_loaded = false;
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QLabel* m_certFileLabel = nullptr;
    QLineEdit* m_certFileEdit = nullptr;
    QPushButton* m_certFileButton = nullptr;
    QLabel* m_certFileHint = nullptr;
    QLabel* m_checkPopLabel = nullptr;
    QComboBox* m_minutesCombo = nullptr;
    QLabel* m_minutesLabel = nullptr;
};

} // namespace lw
