/*
 * Runs the user-facing side of one mailing: it opens a top-level window, creates the SendingEngine
 * for it, and mirrors the engine's state in bars, labels and a status list. Control flows from
 * runCommand into the engine; results return through three signals that all end in
 * onEngineChanged, which decides between drawing now and drawing shortly. The drawing methods read
 * the engine afresh each time, so they may be called in any state once it exists. The report can
 * be saved or printed from the same status lines, and closeEvent ends the whole arrangement when
 * the engine permits.
 */
#include "sending/SendingWindow.h"

#include "common/NamedWidget.h"
#include "common/Prompter.h"
#include "common/TextLoader.h"
#include "document/DocumentFileCommands.h"
#include "document/MailDocument.h"
#include "document/MailDocumentData.h"
#include "sending/ProgressPicture.h"
#include "sending/SendingClock.h"
#include "sending/SendingDocument.h"
#include "sending/SendingEngine.h"
#include "sending/SendingReport.h"
#include "sending/TcpConnectionProbe.h"
#include "sending/WrappedLineDelegate.h"
#include "shell/MainWindow.h"
#include "text/TextTable.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <utility>

namespace lw {

namespace {

// How often the progress of a run is drawn at most: about as often as a screen is looked at.
constexpr int kShowIntervalMs = 50;

using text::loadText;

// Guards against a second window. It becomes null when the window is really deleted, which
// WA_DeleteOnClose does from the event loop, so a showFor call made straight after closing can
// still be refused.
QPointer<SendingWindow> g_current;

// Windows colour values (blue, green and red bytes, highest first) as colours.
QColor windowsColour(qint32 value)
{
    // Shifts each byte down and masks it: 0x00FF8000 becomes red 0, green 128, blue 255.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// One toolbar entry; its key links the table to refresh, retranslateUi and runCommand, which all
// spell the same string. A null key marks a separator, and its other two values are not used.
struct ToolButton
{
    const char* key;
    QStyle::StandardPixmap icon;
    const char* themeIcon;
};

const ToolButton kToolButtons[] = {
    {"cmdStartSend", QStyle::SP_MediaPlay, "media-playback-start"},
    {"cmdPauseSend", QStyle::SP_MediaPause, "media-playback-pause"},
    {"cmdStopSend", QStyle::SP_MediaStop, "media-playback-stop"},
    {nullptr, QStyle::SP_CustomBase, nullptr},
    {"cmdSaveReport", QStyle::SP_DialogSaveButton, "document-save"},
    {"cmdPrintReport", QStyle::SP_FileDialogDetailedView, "document-print"},
};

} // namespace

// The null check has to come before the document is dereferenced for the copy. The pointer itself
// is passed on only for the schedule that closeEvent clears.
SendingWindow* SendingWindow::showFor(MailDocument* document, MainWindow* mainWindow, bool isTest,
                                  const QString& testAddress)
{
    if (g_current || !document)
        return nullptr;
    // The run sends the document as it stands now; later edits do not reach it.
    return open(SendingDocument::fromDocument(*document), document, mainWindow, isTest, testAddress);
}

// The document is taken by value and moved onwards, so a caller that passes a temporary pays for
// no copy.
SendingWindow* SendingWindow::showFor(SendingDocument document, MainWindow* mainWindow, bool isTest,
                                  const QString& testAddress)
{
    if (g_current)
        return nullptr;
    return open(std::move(document), nullptr, mainWindow, isTest, testAddress);
}

// Registers the window before anything else can run, then stores the run's settings, which load
// reads. The caller gets a pointer it does not own: the window deletes itself after closing.
SendingWindow* SendingWindow::open(SendingDocument document, MailDocument* source, MainWindow* mainWindow,
                               bool isTest, const QString& testAddress)
{
    auto* window = new SendingWindow(mainWindow);
    g_current = window;
    // The counterpart is in closeEvent, which shows the main window again; a run may also be
    // opened with none.
    if (mainWindow)
        mainWindow->hide();
    window->m_testRun = isTest;
    window->m_testAddress = testAddress;
    window->m_document = source;
    window->load(std::move(document));
    window->show();
    return window;
}

SendingWindow* SendingWindow::current()
{
    return g_current;
}

SendingWindow::SendingWindow(MainWindow* mainWindow) : QWidget(nullptr, Qt::Window), m_main(mainWindow)
{
    setObjectName(QStringLiteral("frmSendMail"));
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls();
}

// The header knows SendingEngine and QPrinter only by name, so the unique_ptr members can be
// destroyed only here, where both types are complete.
SendingWindow::~SendingWindow() = default;

// Object names differ from the member names, and it is the object names that retranslateUi relies
// on when it assigns texts. The percentages, time and counts stay empty until refresh reads them
// from the engine.
void SendingWindow::buildControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 8);
    root->setSpacing(6);

    m_commandBar = named(new QToolBar(this), "TbCommand");
    m_commandBar->setIconSize(QSize(22, 22));
    m_commandBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const ToolButton& b : kToolButtons) {
        if (!b.key) {
            m_commandBar->addSeparator();
            continue;
        }
        const QString key = QString::fromLatin1(b.key);
        // fromTheme falls back to the style's standard icon when the theme has no icon of that
        // name.
        QAction* action = m_commandBar->addAction(
            QIcon::fromTheme(QString::fromLatin1(b.themeIcon), style()->standardIcon(b.icon)), key);
        action->setObjectName(key);
        connect(action, &QAction::triggered, this, [this, key] { runCommand(key); });
    }
    root->addWidget(m_commandBar);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 0, 12, 0);
    body->setSpacing(6);

    auto* header = new QHBoxLayout;
    auto* image = named(new QLabel(this), "Image1");
    image->setPixmap(
        QIcon::fromTheme(QStringLiteral("mail-send"), style()->standardIcon(QStyle::SP_DriveNetIcon))
            .pixmap(32, 32));
    header->addWidget(image, 0, Qt::AlignTop);
    auto* notices = new QVBoxLayout;
    m_headingLabel = named(new QLabel(this), "lblSendMail");
    QFont bold = m_headingLabel->font();
    bold.setBold(true);
    m_headingLabel->setFont(bold);
    m_infoLabel = named(new QLabel(this), "lblInfo");
    m_infoLabel->setStyleSheet(QStringLiteral("color: #a51d2d;"));
    notices->addWidget(m_headingLabel);
    notices->addWidget(m_infoLabel);
    header->addLayout(notices, 1);
    body->addLayout(header);

    auto* line = named(new QFrame(this), "Line1");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    body->addWidget(line);

    auto* bars = new QGridLayout;
    bars->setHorizontalSpacing(8);
    bars->setVerticalSpacing(6);
    m_picProgressCurrentMail =
        named(new ProgressPicture(windowsColour(StatusList::Green), this), "picProgressCurrentMail");
    m_picProgressGroupMail =
        named(new ProgressPicture(windowsColour(StatusList::Blue), this), "picProgressGroupMail");
    m_picProgressTotalMail =
        named(new ProgressPicture(windowsColour(StatusList::Blue), this), "picProgressTotalMail");
    m_currentMailPercentLabel = named(new QLabel(this), "lblPercentCurrentMail");
    m_groupPercentLabel = named(new QLabel(this), "lblPercentGroupMail");
    m_totalPercentLabel = named(new QLabel(this), "lblPercentTotalMail");
    // What each bar counts, in front of it.
    m_currentMailLabel = named(new QLabel(QStringLiteral("Current message"), this), "lblCurrentMail");
    m_groupLabel = named(new QLabel(QStringLiteral("Current group"), this), "lblGroupMail");
    m_totalLabel = named(new QLabel(QStringLiteral("All addresses"), this), "lblTotalMail");
    // Each entry is one grid row: name in column 0, bar in column 1, percentage in column 2. The
    // percentages are right-aligned with a minimum width, which keeps the bars from shifting as
    // short numbers gain digits.
    const QList<std::tuple<QLabel*, ProgressPicture*, QLabel*>> rows = {
        {m_currentMailLabel, m_picProgressCurrentMail, m_currentMailPercentLabel},
        {m_groupLabel, m_picProgressGroupMail, m_groupPercentLabel},
        {m_totalLabel, m_picProgressTotalMail, m_totalPercentLabel},
    };
    for (int i = 0; i < rows.size(); ++i) {
        const auto& [name, picture, percent] = rows[i];
        percent->setMinimumWidth(40);
        percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        bars->addWidget(name, i, 0);
        bars->addWidget(picture, i, 1);
        bars->addWidget(percent, i, 2);
    }
    bars->setColumnStretch(1, 1);
    body->addLayout(bars);

    auto* counts = new QHBoxLayout;
    m_processedLabel = named(new QLabel(this), "lblMailsTreat");
    m_timeLabel = named(new QLabel(this), "lblTime");
    m_timeLabel->setFont(bold);
    counts->addWidget(m_processedLabel, 1);
    counts->addWidget(m_timeLabel);
    body->addLayout(counts);

    m_statusList = named(new QListWidget(this), "lstStatus");
    m_statusList->setSelectionMode(QAbstractItemView::NoSelection);
    m_statusList->setFocusPolicy(Qt::NoFocus);
    m_statusList->setMinimumHeight(180);
    // A report line (a path, a server's answer) is read whole, wrapped to the list's width;
    // the saved and printed report keep each line as one line.
    m_statusList->setItemDelegate(new WrappedLineDelegate(m_statusList));
    // Lines are wrapped, so there is nothing to scroll to sideways.
    m_statusList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lays the rows out again when the list is resized, as a new width changes where lines wrap
    // and so how tall they are.
    m_statusList->setResizeMode(QListView::Adjust);
    body->addWidget(m_statusList, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_closeButton = named(new QPushButton(this), "cmdClose");
    // Disabled from the start, so the button cannot be pressed before refresh has asked the
    // engine.
    m_closeButton->setEnabled(false);
    m_closeButton->setMinimumWidth(96);
    connect(m_closeButton, &QPushButton::clicked, this, &SendingWindow::closeWindow);
    buttons->addWidget(m_closeButton);
    body->addLayout(buttons);
    root->addLayout(body, 1);

    resize(480, 470);
}

void SendingWindow::retranslateUi()
{
    using T = TextBinding::Target;
    applyTexts(this, {
                         {nullptr, 194, T::WindowTitle},
                         {"lblInfo", 192},
                         {"lblSendMail", 191},
                         {"cmdStartSend", 447, T::ToolTip},
                         {"cmdPauseSend", 448, T::ToolTip},
                         {"cmdStopSend", 449, T::ToolTip},
                         {"cmdSaveReport", 450, T::ToolTip},
                         {"cmdPrintReport", 193, T::ToolTip},
                         {"cmdClose", 103, T::Text, true},
                     });
}

// Creates the engine and joins it to the window. Texts come first, so that later drawing replaces
// the provisional heading and not the other way round. The engine gets the trimmed test address,
// the shared clock and a connection probe that it owns.
void SendingWindow::load(SendingDocument document)
{
    retranslateUi();
    m_engine =
        std::make_unique<SendingEngine>(std::move(document), m_testRun, m_testAddress.trimmed(),
                                        SendingClock::instance(), std::make_unique<TcpConnectionProbe>());
    m_showTimer = new QTimer(this);
    m_showTimer->setSingleShot(true);
    m_showTimer->setInterval(kShowIntervalMs);
    connect(m_showTimer, &QTimer::timeout, this, &SendingWindow::showChanges);
    connect(m_engine.get(), &SendingEngine::viewChanged, this, [this] { onEngineChanged(false, false); });
    connect(&m_engine->statusList(), &StatusList::changed, this, [this] { onEngineChanged(true, false); });
    connect(&m_engine->statusList(), &StatusList::endShown, this, [this] { onEngineChanged(false, true); });
    // Called only after all three signals are connected; otherwise lines or states produced while
    // loading would go unnoticed until the refreshes below.
    m_engine->load();
    refresh();
    refreshStatusList();
}

// Packs the state and six on/off commands into one number by doubling and adding. State 1 with
// only saving, printing and closing enabled runs 1, 2, 4, 8, 17, 35, 71, that is 64 + 7. A single
// flipped command therefore changes the result.
int SendingWindow::shownStage() const
{
    const SendingEngine::Commands& c = m_engine->commands();
    const bool commands[] = {c.start, c.pause, c.stop, c.saveReport, c.printReport, c.close};
    int stage = int(m_engine->state());
    for (bool on : commands)
        stage = stage * 2 + (on ? 1 : 0);
    return stage;
}

// Notes what kind of change came, then chooses when to draw it. A steady run waits for the timer;
// a new state or a changed command must show at once, or the buttons would lag behind what the
// engine accepts.
void SendingWindow::onEngineChanged(bool listChanged, bool endShown)
{
    if (!m_engine)
        return;
    m_viewDue = m_viewDue || (!listChanged && !endShown);
    m_listDue = m_listDue || listChanged;
    m_endDue = m_endDue || endShown;
    if (m_engine->state() == SendingEngine::State::Sending && shownStage() == m_shownStage) {
        // Only an idle timer is started. With changes at 0, 30 and 60 ms, the first two are drawn
        // together at about 50 ms and the third starts a new wait that ends at about 110 ms.
        if (!m_showTimer->isActive())
            m_showTimer->start();
        return;
    }
    showChanges();
}

// Serves both the timer and direct calls, and draws only the parts marked as due. exchange reads
// and clears a mark in one step, ahead of the drawing it stands for. The list is filled before it
// is scrolled, so the end scrolled to is the new one.
void SendingWindow::showChanges()
{
    m_showTimer->stop();
    if (std::exchange(m_viewDue, false))
        refresh();
    if (std::exchange(m_listDue, false))
        refreshStatusList();
    if (std::exchange(m_endDue, false))
        m_statusList->scrollToBottom();
}

void SendingWindow::refresh()
{
    if (!m_engine)
        return;
    // onEngineChanged measures the next change against this number, so it must describe the
    // commands drawn below. After a stage change reported only through the list, changes keep
    // being drawn at once until a view change brings this method in.
    m_shownStage = shownStage();
    const SendingEngine::Commands& c = m_engine->commands();
    const QList<QPair<const char*, bool>> states = {
        {"cmdStartSend", c.start},       {"cmdPauseSend", c.pause},         {"cmdStopSend", c.stop},
        {"cmdSaveReport", c.saveReport}, {"cmdPrintReport", c.printReport},
    };
    for (const auto& [key, enabled] : states) {
        // The lookup works because the toolbar owns the actions it created; a key that finds
        // nothing is skipped.
        if (QAction* a = m_commandBar->findChild<QAction*>(QString::fromLatin1(key)))
            a->setEnabled(enabled);
    }
    m_closeButton->setEnabled(c.close);
    m_infoLabel->setVisible(m_engine->isInfoVisible());

    const QList<std::tuple<SendingEngine::Bar, QLabel*, ProgressPicture*, QLabel*>> bars = {
        {SendingEngine::Bar::CurrentMail, m_currentMailLabel, m_picProgressCurrentMail, m_currentMailPercentLabel},
        {SendingEngine::Bar::GroupMail, m_groupLabel, m_picProgressGroupMail, m_groupPercentLabel},
        {SendingEngine::Bar::TotalMail, m_totalLabel, m_picProgressTotalMail, m_totalPercentLabel},
    };
    // setFill limits the value and skips repainting an unchanged bar, so setting all three on each
    // pass is cheap.
    for (const auto& [which, name, picture, label] : bars) {
        const SendingEngine::BarView& view = m_engine->bar(which);
        picture->setFill(view.fill);
        picture->setVisible(view.visible);
        label->setText(view.label);
        label->setVisible(view.visible);
        name->setVisible(view.visible);
    }
    m_headingLabel->setText(headingText());
    m_timeLabel->setText(m_engine->timeText());
    m_processedLabel->setText(m_engine->mailsTreatText());
    if (m_engine->isWaitCursor())
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

// Three end reasons get their heading from stoppedRunHeading, which is handed the reason itself; a
// missing connection and a failed session share one text. A new end reason falls to the default
// text 207 until it is given a case.
QString SendingWindow::headingText() const
{
    switch (m_engine->state()) {
    case SendingEngine::State::Ended:
        switch (m_engine->endReason()) {
        case kEndFinished:
            return loadText(196);
        case kEndCancelled:
            return loadText(206);
        case kEndNoConnection:
        case kEndSessionFailed:
            return loadText(209);
        case kEndStatusNotRecorded:
        case kEndDatabaseError:
        case kEndCertificateUnusable:
            return stoppedRunHeading(m_engine->endReason());
        default:
            return loadText(207);
        }
    case SendingEngine::State::UserPaused:
        return QStringLiteral("SENDING IN PAUSE");
    default:
        return loadText(191);
    }
}

void SendingWindow::refreshStatusList()
{
    if (!m_engine)
        return;
    const StatusList& list = m_engine->statusList();
    QPalette palette = m_statusList->palette();
    palette.setColor(QPalette::Text, windowsColour(list.colour()));
    m_statusList->setPalette(palette);
    QFont font = m_statusList->font();
    font.setBold(list.isBold());
    m_statusList->setFont(font);
    const QStringList& lines = list.lines();
    // Most changes add or replace one line at the end; rebuilding only what differs keeps the
    // list from flickering.
    while (m_statusList->count() > lines.size())
        delete m_statusList->takeItem(m_statusList->count() - 1);
    for (int i = 0; i < lines.size(); ++i) {
        if (i < m_statusList->count()) {
            // Rewriting an equal text would still cause a repaint, so only changed rows are
            // touched.
            if (m_statusList->item(i)->text() != lines[i])
                m_statusList->item(i)->setText(lines[i]);
        } else {
            m_statusList->addItem(lines[i]);
        }
    }
}

// Nothing is redrawn here for the run commands: the engine's signals bring their effect back. A
// key outside the five is ignored.
void SendingWindow::runCommand(const QString& key)
{
    if (!m_engine)
        return;
    if (key == QLatin1String("cmdStartSend"))
        m_engine->startRun();
    else if (key == QLatin1String("cmdPauseSend"))
        m_engine->pauseRun();
    else if (key == QLatin1String("cmdStopSend"))
        m_engine->confirmCancelRun();
    else if (key == QLatin1String("cmdSaveReport"))
        saveReport();
    else if (key == QLatin1String("cmdPrintReport"))
        printReport();
}

// Made when first asked for, so a window that never prints creates no printer. Later calls return
// the same object, including any output file set on it.
QPrinter* SendingWindow::printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>();
    return m_printer.get();
}

void SendingWindow::printReport()
{
    setCursor(Qt::WaitCursor);
    m_infoLabel->setText(loadText(192));
    m_infoLabel->show();

    // Works on its own list value, so the pages show the lines as they stood when printing began.
    const QStringList lines = m_engine ? m_engine->statusList().lines() : QStringList();
    QPainter painter;
    bool ok = painter.begin(printer());
    if (ok) {
        QFont font(QStringLiteral("Arial"), 10);
        font.setBold(true);
        painter.setFont(font);
        // Measured once, in the bold heading font, and used for the plain lines too, which keeps
        // the spacing even.
        const int lineHeight = painter.fontMetrics().lineSpacing();
        const int pageHeight = painter.viewport().height();
        const int width = painter.viewport().width();
        int y = 0;
        // Moves to a new page when the next line would cross the bottom edge. With a line height
        // of 60 and a page height of 1000, 16 lines end at 960; the 17th would reach 1020, so it
        // goes to the top of the next page and 40 units stay blank.
        auto printLine = [&](const QString& line) {
            if (y + lineHeight > pageHeight) {
                // newPage is evaluated first, so it is called even after a failure, and one
                // failure is enough to bring up the message at the end.
                ok = printer()->newPage() && ok;
                y = 0;
            }
            painter.drawText(QRect(0, y, width, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lineHeight;
        };
        printLine(reportHeading(SendingClock::instance().now()));
        printLine(QStringLiteral(" "));
        printLine(QStringLiteral(" "));
        font.setBold(false);
        painter.setFont(font);
        for (const QString& line : lines)
            printLine(line);
        // end() comes before the && because it must run in either case: it finishes the job, and
        // its own failure is reported as well.
        ok = painter.end() && ok;
    }
    if (!ok)
        Prompter::tell(loadText(212), Prompter::Icon::Critical, loadText(213));

    if (!m_engine || !m_engine->isInfoVisible())
        m_infoLabel->hide();
    // Ends the wait cursor set above, unless the engine itself asks for one.
    refresh();
}

// An empty path or a declined replacement leaves without writing. The report carries the time of
// saving, not the time of the run, and success is silent.
void SendingWindow::saveReport()
{
    const QString path = Prompter::saveFilePath(loadText(450), QString(), QStringLiteral("*.txt"));
    if (path.isEmpty() || !confirmReplace(path))
        return;
    QString error;
    if (!writeReport(path, m_engine ? m_engine->statusList().lines() : QStringList(),
                     SendingClock::instance().now(), &error))
        Prompter::tell(error, Prompter::Icon::Critical, loadText(213));
}

void SendingWindow::closeWindow()
{
    close();
}

void SendingWindow::closeEvent(QCloseEvent* event)
{
    // A run in progress still uses the window's records and component: the window closes only
    // once the run has ended, whichever way the user closes it.
    if (!m_closing && (!m_engine || !m_engine->canClose())) {
        // An ignored event keeps the window open, and with it the engine, which goes on working.
        event->ignore();
        return;
    }
    if (!m_closing) {
        // Marks the closing steps as done before they run, so they happen once even if another
        // close event arrives meanwhile. A null engine has already been turned away above, which
        // makes the next call valid.
        m_closing = true;
        m_engine->closeDown();
        // The programmed send is over once its window closes.
        if (m_document)
            m_document->clearSchedule();
        if (m_main)
            m_main->show();
        unsetCursor();
    }
    event->accept();
}

} // namespace lw
