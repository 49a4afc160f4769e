#pragma once

#include <QPointer>
#include <QTimer>
#include <QString>
#include <QWidget>
#include <memory>

class QAction;
class QLabel;
class QListWidget;
class QPrinter;
class QPushButton;
class QToolBar;

namespace lw {

class MailDocument;
class MdiMenu;
class ProgressPicture;
class SendingEngine;
struct SendingDocument;

// The sending window: shows one run of the sending engine (a test message or the mass mailing
// of a document) and forwards its toolbar to it. One window serves one run; only one can be
// open at a time. The main window is hidden while it is open and comes back when it closes.
class FrmSendMail : public QWidget
{
    Q_OBJECT

public:
    // Hands the document to a new sending window and shows it, hiding the main window. Nothing
    // happens (nullptr) while another sending window is open: a run in progress is never taken
    // over.
    static FrmSendMail* showFor(MailDocument* document, MdiMenu* mainWindow, bool isTest,
                                const QString& testAddress = QString());
    // The same for a document handed over already, with no document window behind the run.
    static FrmSendMail* showFor(SendingDocument document, MdiMenu* mainWindow, bool isTest,
                                const QString& testAddress = QString());
    // The open sending window, or nullptr.
    static FrmSendMail* current();

    ~FrmSendMail() override;

    // Set before the window loads.
    QString m_StrAdressTest;
    bool m_isTest = false;
    QPointer<MailDocument> m_document;

    SendingEngine* engine() const { return m_engine.get(); }

    // By the key of the toolbar button: "cmdStartSend", "cmdPauseSend", "cmdStopSend",
    // "cmdSaveReport", "cmdPrintReport".
    void TbCommand_ButtonClick(const QString& key);
    void PrintReport();
    void SaveReport();
    void cmdClose_Click();
    // The printer the report goes to; a test points it at a PDF file.
    QPrinter* printer();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    explicit FrmSendMail(MdiMenu* mainWindow);

    static FrmSendMail* open(SendingDocument document, MailDocument* source, MdiMenu* mainWindow,
                             bool isTest, const QString& testAddress);
    void Form_Load(SendingDocument document);
    void ApplyLangSendMail();
    void buildControls();
    void refresh();
    // The heading above the bars: the run's stage, or how it ended.
    QString headingText() const;
    void refreshStatusList();
    // A run sends messages faster than a screen can show them. While it goes on at one stage
    // with the same commands, its progress and status lines are drawn at most every
    // kShowIntervalMs; any other change shows at once.
    void onEngineChanged(bool listChanged, bool endShown);
    void showChanges();
    int shownStage() const; // the run's state and commands, as one number

    QTimer* m_showTimer = nullptr;
    bool m_isViewDue = false;
    bool m_isListDue = false;
    bool m_isEndDue = false;
    int m_shownStage = -1;

    MdiMenu* m_main = nullptr;
    std::unique_ptr<SendingEngine> m_engine;
    std::unique_ptr<QPrinter> m_printer;
    bool m_isClosing = false;

    QToolBar* m_tbCommand = nullptr;
    QLabel* m_lblSendMail = nullptr;
    QLabel* m_lblCurrentMail = nullptr;
    QLabel* m_lblGroupMail = nullptr;
    QLabel* m_lblTotalMail = nullptr;
    QLabel* m_lblInfo = nullptr;
    ProgressPicture* m_picProgressCurrentMail = nullptr;
    ProgressPicture* m_picProgressGroupMail = nullptr;
    ProgressPicture* m_picProgressTotalMail = nullptr;
    QLabel* m_lblPercentCurrentMail = nullptr;
    QLabel* m_lblPercentGroupMail = nullptr;
    QLabel* m_lblPercentTotalMail = nullptr;
    QLabel* m_lblMailsTreat = nullptr;
    QLabel* m_lblTime = nullptr;
    QListWidget* m_lstStatus = nullptr;
    QPushButton* m_cmdClose = nullptr;
};

} // namespace lw
