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
class MainWindow;
class ProgressPicture;
class SendingEngine;
struct SendingDocument;

// The sending window: shows one run of the sending engine (a test message or the mass mailing
// of a document) and forwards its toolbar to it. One window serves one run; only one can be
// open at a time. The main window is hidden while it is open and comes back when it closes.
class SendingWindow : public QWidget
{
    Q_OBJECT

public:
    // Hands the document to a new sending window and shows it, hiding the main window. Nothing
    // happens (nullptr) while another sending window is open: a run in progress is never taken
    // over.
    static SendingWindow* showFor(MailDocument* document, MainWindow* mainWindow, bool isTest,
                                const QString& testAddress = QString());
    // The same for a document handed over already, with no document window behind the run.
    static SendingWindow* showFor(SendingDocument document, MainWindow* mainWindow, bool isTest,
                                const QString& testAddress = QString());
    // The open sending window, or nullptr.
    static SendingWindow* current();

    ~SendingWindow() override;

    // Set before the window loads.
    QString m_testAddress;
    bool m_testRun = false;
    QPointer<MailDocument> m_document;

    SendingEngine* engine() const { return m_engine.get(); }

    // By the key of the toolbar button: "cmdStartSend", "cmdPauseSend", "cmdStopSend",
    // "cmdSaveReport", "cmdPrintReport".
    void runCommand(const QString& key);
    void printReport();
    void saveReport();
    void closeWindow();
    // The printer the report goes to; a test points it at a PDF file.
    QPrinter* printer();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    explicit SendingWindow(MainWindow* mainWindow);

    static SendingWindow* open(SendingDocument document, MailDocument* source, MainWindow* mainWindow,
                             bool isTest, const QString& testAddress);
    void load(SendingDocument document);
    void retranslateUi();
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
    bool m_viewDue = false;
    bool m_listDue = false;
    bool m_endDue = false;
    int m_shownStage = -1;

    MainWindow* m_main = nullptr;
    std::unique_ptr<SendingEngine> m_engine;
    std::unique_ptr<QPrinter> m_printer;
    bool m_closing = false;

    QToolBar* m_commandBar = nullptr;
    QLabel* m_headingLabel = nullptr;
    QLabel* m_currentMailLabel = nullptr;
    QLabel* m_groupLabel = nullptr;
    QLabel* m_totalLabel = nullptr;
    QLabel* m_infoLabel = nullptr;
    ProgressPicture* m_picProgressCurrentMail = nullptr;
    ProgressPicture* m_picProgressGroupMail = nullptr;
    ProgressPicture* m_picProgressTotalMail = nullptr;
    QLabel* m_currentMailPercentLabel = nullptr;
    QLabel* m_groupPercentLabel = nullptr;
    QLabel* m_totalPercentLabel = nullptr;
    QLabel* m_processedLabel = nullptr;
    QLabel* m_timeLabel = nullptr;
    QListWidget* m_statusList = nullptr;
    QPushButton* m_closeButton = nullptr;
};

} // namespace lw
