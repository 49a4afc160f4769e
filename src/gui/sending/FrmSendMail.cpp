/*
 * Builds the window that shows one sending run and ties it to its SendingEngine in both
 * directions. Opening goes through one private path: the window is created, given its run
 * settings, then loaded with the document, which creates the engine. Run commands from the toolbar
 * go to the engine, and the engine's signals come back as marks of what is out of date; a short
 * timer gathers those marks while a run goes on steadily. Drawing rereads the engine rather than
 * keeping a copy. Closing waits for the engine's consent and brings back the main window.
 */
#include "sending/FrmSendMail.h"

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
#include "shell/MdiMenu.h"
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

using text::LoadResString;

// The QPointer turns null by itself when the window is deleted, so nothing has to reset it before
// the next run can open.
QPointer<FrmSendMail> g_current;

// Windows colour values (blue, green and red bytes, highest first) as colours.
QColor windowsColour(qint32 value)
{
    // Red sits in the lowest byte: 0x00C08040 gives red 0x40 (64), green 0x80 (128) and blue 0xC0
    // (192). The masks also drop whatever stands in the top byte.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// Returns the widget with its own type, so creating, naming and storing it fit in one expression.
// The names matter: ApplyLangSendMail addresses the controls by them.
template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The key serves as the action's text, its object name and the command passed to
// TbCommand_ButtonClick, so a renamed key must change in all those places. The style icon is used
// when the desktop theme lacks the named one.
struct ToolButton
{
    const char* key;
    QStyle::StandardPixmap icon;
    const char* themeIcon;
};

// Table order is toolbar order, and the entry with a null key becomes a separator.
const ToolButton kToolButtons[] = {
    {"cmdStartSend", QStyle::SP_MediaPlay, "media-playback-start"},
    {"cmdPauseSend", QStyle::SP_MediaPause, "media-playback-pause"},
    {"cmdStopSend", QStyle::SP_MediaStop, "media-playback-stop"},
    {nullptr, QStyle::SP_CustomBase, nullptr},
    {"cmdSaveReport", QStyle::SP_DialogSaveButton, "document-save"},
    {"cmdPrintReport", QStyle::SP_FileDialogDetailedView, "document-print"},
};

} // namespace

// Both refusals come before the document is converted, so a refused call costs nothing. The source
// document travels along so that closeEvent can clear its schedule.
FrmSendMail* FrmSendMail::showFor(MailDocument* document, MdiMenu* mainWindow, bool isTest,
                                  const QString& testAddress)
{
    if (g_current || !document)
        return nullptr;
    // The run sends the document as it stands now; later edits do not reach it.
    return open(document->sendingDocument(), document, mainWindow, isTest, testAddress);
}

// With no source document, m_document stays null and closeEvent has no schedule to clear.
FrmSendMail* FrmSendMail::showFor(SendingDocument document, MdiMenu* mainWindow, bool isTest,
                                  const QString& testAddress)
{
    if (g_current)
        return nullptr;
    return open(std::move(document), nullptr, mainWindow, isTest, testAddress);
}

// The order counts here: g_current is set before loading, so a showFor call made meanwhile is
// already refused, and the test settings are set before Form_Load because it hands them to the
// engine's constructor.
FrmSendMail* FrmSendMail::open(SendingDocument document, MailDocument* source, MdiMenu* mainWindow,
                               bool isTest, const QString& testAddress)
{
    auto* window = new FrmSendMail(mainWindow);
    g_current = window;
    if (mainWindow)
        mainWindow->hide();
    window->m_isTest = isTest;
    window->m_StrAdressTest = testAddress;
    window->m_document = source;
    window->Form_Load(std::move(document));
    window->show();
    return window;
}

FrmSendMail* FrmSendMail::current()
{
    return g_current;
}

// The window has no parent, so WA_DeleteOnClose is what frees it. The main window is held as a
// plain pointer and has to outlive this one, since closeEvent shows it again.
FrmSendMail::FrmSendMail(MdiMenu* mainWindow) : QWidget(nullptr, Qt::Window), m_main(mainWindow)
{
    setObjectName(QStringLiteral("frmSendMail"));
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls();
}

// Defaulted here rather than in the header because the unique_ptr members need the complete
// SendingEngine and QPrinter types, which the header only declares.
FrmSendMail::~FrmSendMail() = default;

// Creates and names the controls but gives most of them no text; ApplyLangSendMail and refresh
// fill them in. The root layout has no side margins, so the toolbar spans the window while the
// body below is inset by 12.
void FrmSendMail::buildControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 8);
    root->setSpacing(6);

    m_tbCommand = named(new QToolBar(this), "TbCommand");
    m_tbCommand->setIconSize(QSize(22, 22));
    m_tbCommand->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const ToolButton& b : kToolButtons) {
        if (!b.key) {
            m_tbCommand->addSeparator();
            continue;
        }
        const QString key = QString::fromLatin1(b.key);
        QAction* action = m_tbCommand->addAction(
            QIcon::fromTheme(QString::fromLatin1(b.themeIcon), style()->standardIcon(b.icon)), key);
        action->setObjectName(key);
        // The key is captured by copy because the loop's own string is gone by the time the action
        // fires.
        connect(action, &QAction::triggered, this, [this, key] { TbCommand_ButtonClick(key); });
    }
    root->addWidget(m_tbCommand);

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
    m_lblSendMail = named(new QLabel(this), "lblSendMail");
    QFont bold = m_lblSendMail->font();
    bold.setBold(true);
    m_lblSendMail->setFont(bold);
    m_lblInfo = named(new QLabel(this), "lblInfo");
    m_lblInfo->setStyleSheet(QStringLiteral("color: #a51d2d;"));
    notices->addWidget(m_lblSendMail);
    notices->addWidget(m_lblInfo);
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
    m_lblPercentCurrentMail = named(new QLabel(this), "lblPercentCurrentMail");
    m_lblPercentGroupMail = named(new QLabel(this), "lblPercentGroupMail");
    m_lblPercentTotalMail = named(new QLabel(this), "lblPercentTotalMail");
    // What each bar counts, in front of it.
    m_lblCurrentMail = named(new QLabel(QStringLiteral("Current message"), this), "lblCurrentMail");
    m_lblGroupMail = named(new QLabel(QStringLiteral("Current group"), this), "lblGroupMail");
    m_lblTotalMail = named(new QLabel(QStringLiteral("All addresses"), this), "lblTotalMail");
    // Keeping the three widgets of a bar together guarantees that they land in the same grid row,
    // in columns 0 to 2. Only column 1 stretches, so extra width goes to the bars.
    const QList<std::tuple<QLabel*, ProgressPicture*, QLabel*>> rows = {
        {m_lblCurrentMail, m_picProgressCurrentMail, m_lblPercentCurrentMail},
        {m_lblGroupMail, m_picProgressGroupMail, m_lblPercentGroupMail},
        {m_lblTotalMail, m_picProgressTotalMail, m_lblPercentTotalMail},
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
    m_lblMailsTreat = named(new QLabel(this), "lblMailsTreat");
    m_lblTime = named(new QLabel(this), "lblTime");
    m_lblTime->setFont(bold);
    counts->addWidget(m_lblMailsTreat, 1);
    counts->addWidget(m_lblTime);
    body->addLayout(counts);

    m_lstStatus = named(new QListWidget(this), "lstStatus");
    // The list is for reading only: it takes neither selection nor keyboard focus.
    m_lstStatus->setSelectionMode(QAbstractItemView::NoSelection);
    m_lstStatus->setFocusPolicy(Qt::NoFocus);
    m_lstStatus->setMinimumHeight(180);
    body->addWidget(m_lstStatus, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cmdClose = named(new QPushButton(this), "cmdClose");
    // Stays disabled until refresh takes over the engine's own close permission.
    m_cmdClose->setEnabled(false);
    m_cmdClose->setMinimumWidth(96);
    connect(m_cmdClose, &QPushButton::clicked, this, &FrmSendMail::cmdClose_Click);
    buttons->addWidget(m_cmdClose);
    body->addLayout(buttons);
    root->addLayout(body, 1);

    resize(480, 470);
}

// Pairs object names with text numbers; the null name stands for the window itself. The heading
// set here is provisional, as refresh replaces it with headingText.
void FrmSendMail::ApplyLangSendMail()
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

// Needs m_isTest and m_StrAdressTest to be set already. The timer exists before the signals are
// connected because onEngineChanged uses it, and the signals are connected before the engine loads
// so that changes made while loading are noticed. The two closing refreshes draw the first view
// even if no signal came.
void FrmSendMail::Form_Load(SendingDocument document)
{
    ApplyLangSendMail();
    m_engine =
        std::make_unique<SendingEngine>(std::move(document), m_isTest, m_StrAdressTest.trimmed(),
                                        SendingClock::instance(), std::make_unique<TcpConnectionProbe>());
    m_showTimer = new QTimer(this);
    // Single shot: each burst of changes gets one drawing, and the next change starts the timer
    // again.
    m_showTimer->setSingleShot(true);
    m_showTimer->setInterval(kShowIntervalMs);
    connect(m_showTimer, &QTimer::timeout, this, &FrmSendMail::showChanges);
    connect(m_engine.get(), &SendingEngine::viewChanged, this, [this] { onEngineChanged(false, false); });
    connect(&m_engine->lstStatus(), &StatusList::changed, this, [this] { onEngineChanged(true, false); });
    connect(&m_engine->lstStatus(), &StatusList::endShown, this, [this] { onEngineChanged(false, true); });
    m_engine->Form_Load();
    refresh();
    refreshStatusList();
}

// Each command takes one binary digit below the state, so two different combinations never share a
// number. State 2 with only pause and stop enabled runs 2, 4, 9, 19, 38, 76, 152, which is 2 * 64
// + 24.
int FrmSendMail::shownStage() const
{
    const SendingEngine::Commands& c = m_engine->commands();
    const bool commands[] = {c.start, c.pause, c.stop, c.saveReport, c.printReport, c.close};
    int stage = int(m_engine->state());
    for (bool on : commands)
        stage = stage * 2 + (on ? 1 : 0);
    return stage;
}

// Both arguments false means that the view itself changed. The marks add up until showChanges
// clears them, so postponed changes are merged, not lost.
void FrmSendMail::onEngineChanged(bool listChanged, bool endShown)
{
    if (!m_engine)
        return;
    m_isViewDue = m_isViewDue || (!listChanged && !endShown);
    m_isListDue = m_isListDue || listChanged;
    m_isEndDue = m_isEndDue || endShown;
    // A running timer is left alone, because restarting it at each change would keep pushing the
    // drawing back. With changes at 0, 20 and 40 ms the window is drawn at about 50 ms, not 90,
    // and would not be drawn at all while changes kept coming faster than the interval.
    if (m_engine->state() == SendingEngine::State::Sending && shownStage() == m_shownStage) {
        if (!m_showTimer->isActive())
            m_showTimer->start();
        return;
    }
    // Reached on a new stage or outside the Sending state; it also draws what was still waiting
    // for the timer.
    showChanges();
}

// Stops the timer first, since a direct call may come while it is pending. Each mark is cleared
// before its drawing, so a change reported during the drawing is marked anew. Scrolling comes
// last, when the new lines are already in the list.
void FrmSendMail::showChanges()
{
    m_showTimer->stop();
    if (std::exchange(m_isViewDue, false))
        refresh();
    if (std::exchange(m_isListDue, false))
        refreshStatusList();
    if (std::exchange(m_isEndDue, false))
        m_lstStatus->scrollToBottom();
}

void FrmSendMail::refresh()
{
    if (!m_engine)
        return;
    // Records what is about to be drawn, for onEngineChanged to compare with. Only this method
    // records it: a list change alone leaves the old number in place.
    m_shownStage = shownStage();
    const SendingEngine::Commands& c = m_engine->commands();
    const QList<QPair<const char*, bool>> states = {
        {"cmdStartSend", c.start},       {"cmdPauseSend", c.pause},         {"cmdStopSend", c.stop},
        {"cmdSaveReport", c.saveReport}, {"cmdPrintReport", c.printReport},
    };
    for (const auto& [key, enabled] : states) {
        // The toolbar is the parent of its actions, so they are found by the object name given in
        // buildControls.
        if (QAction* a = m_tbCommand->findChild<QAction*>(QString::fromLatin1(key)))
            a->setEnabled(enabled);
    }
    m_cmdClose->setEnabled(c.close);
    m_lblInfo->setVisible(m_engine->isInfoVisible());

    const QList<std::tuple<SendingEngine::Bar, QLabel*, ProgressPicture*, QLabel*>> bars = {
        {SendingEngine::Bar::CurrentMail, m_lblCurrentMail, m_picProgressCurrentMail, m_lblPercentCurrentMail},
        {SendingEngine::Bar::GroupMail, m_lblGroupMail, m_picProgressGroupMail, m_lblPercentGroupMail},
        {SendingEngine::Bar::TotalMail, m_lblTotalMail, m_picProgressTotalMail, m_lblPercentTotalMail},
    };
    // The name, bar and percentage of a row appear and vanish together, so an unused bar leaves no
    // stray label.
    for (const auto& [which, name, picture, label] : bars) {
        const SendingEngine::BarView& view = m_engine->bar(which);
        picture->setFill(view.fill);
        picture->setVisible(view.visible);
        label->setText(view.label);
        label->setVisible(view.visible);
        name->setVisible(view.visible);
    }
    m_lblSendMail->setText(headingText());
    m_lblTime->setText(m_engine->timeText());
    m_lblMailsTreat->setText(m_engine->mailsTreatText());
    if (m_engine->isWaitCursor())
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

// The end reason is consulted only once the run has ended. Reasons without a case of their own
// share text 207, and states other than Ended and UserPaused keep the standard heading.
QString FrmSendMail::headingText() const
{
    switch (m_engine->state()) {
    case SendingEngine::State::Ended:
        switch (m_engine->endReason()) {
        case kEndFinished:
            return LoadResString(196);
        case kEndCancelled:
            return LoadResString(206);
        case kEndNoConnection:
        case kEndSessionFailed:
            return LoadResString(209);
        default:
            return LoadResString(207);
        }
    case SendingEngine::State::UserPaused:
        return QStringLiteral("SENDING IN PAUSE");
    default:
        return LoadResString(191);
    }
}

// Colour and weight belong to the list as a whole, not to single lines. Surplus rows go first:
// with 5 rows and 3 lines, rows 4 and 3 are taken out and deleted, as takeItem leaves ownership to
// the caller, and then rows 0 to 2 are compared.
void FrmSendMail::refreshStatusList()
{
    if (!m_engine)
        return;
    const StatusList& list = m_engine->lstStatus();
    QPalette palette = m_lstStatus->palette();
    palette.setColor(QPalette::Text, windowsColour(list.colour()));
    m_lstStatus->setPalette(palette);
    QFont font = m_lstStatus->font();
    font.setBold(list.isBold());
    m_lstStatus->setFont(font);
    const QStringList& lines = list.lines();
    // Most changes add or replace one line at the end; rebuilding only what differs keeps the
    // list from flickering.
    while (m_lstStatus->count() > lines.size())
        delete m_lstStatus->takeItem(m_lstStatus->count() - 1);
    for (int i = 0; i < lines.size(); ++i) {
        if (i < m_lstStatus->count()) {
            if (m_lstStatus->item(i)->text() != lines[i])
                m_lstStatus->item(i)->setText(lines[i]);
        } else {
            m_lstStatus->addItem(lines[i]);
        }
    }
}

// Start, pause and stop go to the engine, whose signals then update the buttons; the two report
// commands are handled by the window itself. An unknown key does nothing.
void FrmSendMail::TbCommand_ButtonClick(const QString& key)
{
    if (!m_engine)
        return;
    if (key == QLatin1String("cmdStartSend"))
        m_engine->StartSending();
    else if (key == QLatin1String("cmdPauseSend"))
        m_engine->PauseSending();
    else if (key == QLatin1String("cmdStopSend"))
        m_engine->ConfirmCancelSending();
    else if (key == QLatin1String("cmdSaveReport"))
        SaveReport();
    else if (key == QLatin1String("cmdPrintReport"))
        PrintReport();
}

// Created on first use and then kept, so settings made on it by a caller still hold when
// PrintReport runs.
QPrinter* FrmSendMail::printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>();
    return m_printer.get();
}

void FrmSendMail::PrintReport()
{
    setCursor(Qt::WaitCursor);
    m_lblInfo->setText(LoadResString(192));
    m_lblInfo->show();

    const QStringList lines = m_engine ? m_engine->lstStatus().lines() : QStringList();
    QPainter painter;
    bool ok = painter.begin(printer());
    if (ok) {
        QFont font(QStringLiteral("Arial"), 10);
        font.setBold(true);
        painter.setFont(font);
        const int lineHeight = painter.fontMetrics().lineSpacing();
        const int pageHeight = painter.viewport().height();
        const int width = painter.viewport().width();
        int y = 0;
        // Breaks the page before a line that would not fit whole. With a line height of 40 and a
        // page height of 1000, 25 lines fit; the 26th finds y at 1000 and starts a new page. The
        // heading and two blank lines use three places on the first page, leaving 22 for the
        // report.
        auto printLine = [&](const QString& line) {
            if (y + lineHeight > pageHeight) {
                // The call stands first so that the page is still turned after an earlier failure,
                // while ok stays false once it has been false.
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
        // Ending the painter completes the print job, so it is called whatever ok says and its
        // result counts too.
        ok = painter.end() && ok;
    }
    if (!ok)
        Prompter::tell(LoadResString(212), Prompter::Icon::Critical, LoadResString(213));

    if (!m_engine || !m_engine->isInfoVisible())
        m_lblInfo->hide();
    // Puts the cursor and the notice back to what the engine asks for.
    refresh();
}

void FrmSendMail::SaveReport()
{
    const QString path = Prompter::saveFilePath(LoadResString(450), QString(), QStringLiteral("*.txt"));
    if (path.isEmpty() || !confirmReplace(path))
        return;
    // Filled by WriteReport on failure and shown to the user as it is.
    QString error;
    if (!WriteReport(path, m_engine ? m_engine->lstStatus().lines() : QStringList(),
                     SendingClock::instance().now(), &error))
        Prompter::tell(error, Prompter::Icon::Critical, LoadResString(213));
}

// Goes through close() so that the button obeys the same check in closeEvent as the title bar.
void FrmSendMail::cmdClose_Click()
{
    close();
}

void FrmSendMail::closeEvent(QCloseEvent* event)
{
    // A run in progress still uses the window's records and component: the window closes only
    // once the run has ended, whichever way the user closes it.
    if (!m_isClosing && (!m_engine || !m_engine->canClose())) {
        event->ignore();
        return;
    }
    if (!m_isClosing) {
        // Set before the closing steps, so a further close event skips them and is simply
        // accepted. The engine cannot be null here, because the check above turns that case away.
        m_isClosing = true;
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
