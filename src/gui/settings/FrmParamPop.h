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
class FrmParamPop : public QWidget
{
    Q_OBJECT

public:
    explicit FrmParamPop(QWidget* parent = nullptr);
    ~FrmParamPop() override;

    // Opens the program's one account window, or brings the open one to the front as it is.
    static FrmParamPop* showInstance(QWidget* parent, bool isPop3);
    static FrmParamPop* instance();

    // Set before the window loads: false lays it out for the SMTP login.
    bool m_isPop3 = false;

    void Form_Load();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void InitSmtpParameters();
    void InitPop3Parameters();
    void cmdOK_Click();
    void cmdCertFile_Click();

    bool m_loaded = false;
    QLineEdit* m_txtName = nullptr;
    QLineEdit* m_txtPassWord = nullptr;
    QLabel* m_lblCertFile = nullptr;
    QLineEdit* m_txtCertFile = nullptr;
    QPushButton* m_cmdCertFile = nullptr;
    QLabel* m_lblCheckPop = nullptr;
    QComboBox* m_lstMin = nullptr;
    QLabel* m_lblMin = nullptr;
};

} // namespace lw
