/*
 * Builds the main frame with its document area, File menu, toolbar and status bar, and runs the
 * start-up sequence. Actions are created with a key as both object name and first text, and the
 * later steps find them by that key to caption or hide them. MDIForm_Load must run after the
 * constructor, since it fills recent-file entries that buildMenus created. It works on the shared
 * settings record and returns false as soon as one of the two settings loads asks to end the
 * program. Closing the frame first closes the document windows, and one that stays open cancels
 * the close.
 */
#include "shell/MdiMenu.h"

#include "common/ProgramFolder.h"
#include "common/TextLoader.h"
#include "common/PathHelpers.h"
#include "settings/SettingsRecord.h"
#include "shell/Startup.h"
#include "text/TextTable.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

namespace lw {
namespace {

// Main toolbar buttons in order; an empty key is a separator.
const char* const kToolbarKeys[] = {
    "cmdNew", "cmdOpen", "cmdSave", nullptr, "cmdCut", "cmdCopy", "cmdPaste", "cmdFind",
    nullptr, "cmdPrevious", "cmdRefresh", nullptr, "cmdViewEml", nullptr, "cmdSendTest", "cmdSend",
};

} // namespace

MdiMenu::MdiMenu(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mdiMenu"));
    setWindowTitle(QStringLiteral("Letterwind"));
    setAcceptDrops(true);
    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setObjectName(QStringLiteral("mdiArea"));
    m_mdiArea->setViewMode(QMdiArea::SubWindowView);
    setCentralWidget(m_mdiArea);
    // Four empty slots, matching the four menu entries made in buildMenus. LoadRecentFileList
    // assigns by index, which needs the list to have its full size already.
    m_arrRecentFile = QStringList(4, QString());
    buildMenus();
    buildToolbar();
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("sbStatus"));
    resize(1024, 720);
}

MdiMenu::~MdiMenu() = default;

QAction* MdiMenu::addNamedAction(QMenu* menu, const QString& name, const QKeySequence& shortcut)
{
    // The key serves as the visible text until ApplyLangMdiMenu replaces it, so an action left out
    // of that table shows its raw key.
    QAction* action = menu->addAction(name);
    action->setObjectName(name);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

void MdiMenu::buildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("mnuFile"));
    file->setObjectName(QStringLiteral("mnuFile"));
    // The menu and the action that represents it in the menu bar are separate objects. Naming the
    // action too lets a search for a QAction called mnuFile find it.
    file->menuAction()->setObjectName(QStringLiteral("mnuFile"));
    addNamedAction(file, QStringLiteral("mnuNew"), QKeySequence(Qt::CTRL | Qt::Key_N));
    addNamedAction(file, QStringLiteral("mnuOpen"), QKeySequence(Qt::CTRL | Qt::Key_O));
    QAction* close = addNamedAction(file, QStringLiteral("mnuClose"));
    connect(close, &QAction::triggered, this, [this] {
        // With no document open there is no active sub-window and the command does nothing.
        // close() sends a close event, so the document can still refuse.
        if (QMdiSubWindow* active = m_mdiArea->activeSubWindow())
            active->close();
    });
    file->addSeparator()->setObjectName(QStringLiteral("mnuSep15"));
    addNamedAction(file, QStringLiteral("mnuSave"), QKeySequence(Qt::CTRL | Qt::Key_S));
    addNamedAction(file, QStringLiteral("mnuSaveAs"));
    // Separators carry names as well, because DoIntegrationKVD hides mnuSep10 and mnuSep1 along
    // with the commands around them.
    file->addSeparator()->setObjectName(QStringLiteral("mnuSep10"));
    addNamedAction(file, QStringLiteral("mnuSendTest"));
    addNamedAction(file, QStringLiteral("mnuSendMailing"));
    file->addSeparator()->setObjectName(QStringLiteral("mnuSep1"));
    for (int i = 0; i < 4; ++i) {
        QAction* recent = addNamedAction(file, QStringLiteral("mnuRecentFile%1").arg(i));
        recent->setVisible(false);
        // The lambda copies the index, not the path, so it reads the slot at the moment of the
        // click and sees what LoadRecentFileList stored after the menu was built.
        connect(recent, &QAction::triggered, this, [this, i] { OpenMailFile(m_arrRecentFile.value(i)); });
        m_recentFileActions.append(recent);
    }
    file->addSeparator()->setObjectName(QStringLiteral("mnuSep2"));
    QAction* inTask = addNamedAction(file, QStringLiteral("mnuInTask"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    inTask->setVisible(false);
    QAction* end = addNamedAction(file, QStringLiteral("mnuEnd"));
    // Goes through close() rather than quitting directly, so closeEvent runs and an open document
    // can still keep the program alive.
    connect(end, &QAction::triggered, this, &QWidget::close);
}

void MdiMenu::buildToolbar()
{
    m_tbMenu = addToolBar(QStringLiteral("tbMenu"));
    m_tbMenu->setObjectName(QStringLiteral("tbMenu"));
    m_tbMenu->setMovable(false);
    for (const char* key : kToolbarKeys) {
        // Separators get no object name here, so code that needs one has to find it by its
        // position in kToolbarKeys.
        QAction* action = key ? m_tbMenu->addAction(QString::fromLatin1(key)) : m_tbMenu->addSeparator();
        if (key)
            action->setObjectName(QString::fromLatin1(key));
    }
}

void MdiMenu::ApplyLangMdiMenu()
{
    using T = TextBinding::Target;
    // Each row ties an object name to a text number. A menu command and its button share a number,
    // as mnuSave and cmdSave share 104, so both change together. The recent-file entries are
    // absent because their text is a file name.
    applyTexts(this, {
        {"mnuFile", 101},   {"mnuNew", 180},      {"mnuOpen", 102},        {"mnuClose", 103},
        {"mnuSave", 104},   {"mnuSaveAs", 105},   {"mnuSendTest", 106},    {"mnuSendMailing", 107},
        {"mnuInTask", 108}, {"mnuEnd", 109},
        // The toolbar repeats the menu's captions, without their access keys.
        {"cmdNew", 180, T::Text, true},      {"cmdNew", 180, T::ToolTip, true},
        {"cmdOpen", 102, T::Text, true},     {"cmdOpen", 102, T::ToolTip, true},
        {"cmdSave", 104, T::Text, true},     {"cmdSave", 104, T::ToolTip, true},
        {"cmdCut", 111, T::Text, true},      {"cmdCut", 111, T::ToolTip, true},
        {"cmdCopy", 112, T::Text, true},     {"cmdCopy", 112, T::ToolTip, true},
        {"cmdPaste", 113, T::Text, true},    {"cmdPaste", 113, T::ToolTip, true},
        {"cmdFind", 115, T::Text, true},     {"cmdFind", 115, T::ToolTip, true},
        {"cmdPrevious", 131, T::Text, true}, {"cmdPrevious", 131, T::ToolTip, true},
        {"cmdRefresh", 132, T::Text, true},  {"cmdRefresh", 132, T::ToolTip, true},
        {"cmdViewEml", 316, T::Text, true},  {"cmdViewEml", 316, T::ToolTip, true},
        {"cmdSendTest", 106, T::Text, true}, {"cmdSendTest", 106, T::ToolTip, true},
        {"cmdSend", 107, T::Text, true},     {"cmdSend", 107, T::ToolTip, true},
    });
}

bool MdiMenu::MDIForm_Load(const QStringList& arguments)
{
    SettingsRecord& s = mdVar();
    startup::setVersionInfo(s);
    ensureProgramFolder();
    startup::deleteStalePopFile();
    ApplyLangMdiMenu();

    // LoadSettings
    if (startup::loadRegistrySettings(s) == startup::Outcome::EndProgram)
        return false;
    if (startup::loadConfigDatabase(s) == startup::Outcome::EndProgram)
        return false;
    LoadRecentFileList();
    LoadSign();

    startReachabilityProbe();

    const startup::CommandLine cmd = startup::parseCommandLine(startup::commandLineText(arguments));
    // Applied after both settings loads, so what the command line changes in the record is not
    // overwritten by stored values.
    startup::applyCommandLine(s, cmd);
    if (!cmd.documentPath.isEmpty()) {
        OpenMailFile(cmd.documentPath);
        if (cmd.integration)
            s.g_strLastPath = cmd.documentPath;
    }

    if (s.g_isViewTip) {
        // The position moves on only when tips are enabled, and before the tip is requested: a
        // stored 4 becomes 5 for this run.
        ++s.g_nTipPos;
        showTipOfTheDay();
    }
    return true;
}

void MdiMenu::LoadRecentFileList()
{
    const QStringList files = startup::readRecentFiles();
    for (int i = 0; i < 4; ++i) {
        // value() gives an empty string past the end, so a list shorter than four is fine. An
        // empty slot is skipped without shifting the others: if only slots 0 and 2 are filled,
        // entries 0 and 2 appear.
        if (files.value(i).isEmpty())
            continue;
        m_arrRecentFile[i] = files[i];
        m_recentFileActions[i]->setText(GetFileName(files[i]));
        m_recentFileActions[i]->setVisible(true);
    }
}

// Hides the sending commands, Save As and the recent files. It has to run after
// LoadRecentFileList, which makes each filled recent-file entry visible again.
void MdiMenu::DoIntegrationKVD()
{
    const QList<QAction*> buttons = m_tbMenu->actions();
    for (QAction* a : buttons) {
        if (a->objectName() == QLatin1String("cmdSendTest") || a->objectName() == QLatin1String("cmdSend"))
            a->setVisible(false);
    }
    // Counting from 0 in kToolbarKeys, position 13 is the separator just before cmdSendTest, which
    // would otherwise be left dangling after cmdViewEml. Adding or removing a button ahead of it
    // shifts this index.
    if (buttons.size() >= 14)
        buttons[13]->setVisible(false);
    for (const char* name : {"mnuSaveAs", "mnuSep10", "mnuSendTest", "mnuSendMailing", "mnuSep1", "mnuInTask"}) {
        if (QAction* a = findChild<QAction*>(QString::fromLatin1(name)))
            a->setVisible(false);
    }
    for (QAction* recent : m_recentFileActions)
        recent->setVisible(false);
}

bool MdiMenu::OpenMailFile(const QString& path)
{
    Q_UNUSED(path);
    return false;
}

void MdiMenu::LoadSign()
{
    // The signature slots and their menu entries are filled here once signatures exist.
}

void MdiMenu::startReachabilityProbe()
{
    // The SMTP reachability probe of the status bar starts here once it exists.
}

void MdiMenu::showTipOfTheDay()
{
    // The tip window opens here once it exists.
}

void MdiMenu::closeEvent(QCloseEvent* event)
{
    // Each document asks its own questions; one that is kept open keeps the program running.
    m_mdiArea->closeAllSubWindows();
    // Sub-windows that refused to close are still listed at this point, so the check must follow
    // closeAllSubWindows. With no documents the list is empty and the frame closes at once.
    if (!m_mdiArea->subWindowList().isEmpty()) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace lw
