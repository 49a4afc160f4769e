/*
 * Builds the program's frame: an MDI area for the documents, menus and toolbars made from static
 * tables, a four-panel status bar, and the handlers behind them. Actions are found by object name,
 * so the tables, action() and retranslateUi depend on the same spelling. A main toolbar button
 * triggers its menu entry, and a document command goes to whichever document is in front at that
 * moment. The constructor only builds; startUp must follow to load captions, settings, recent
 * files and signatures, and its false result tells the caller to end the program.
 */
#include "shell/MainWindow.h"

#include "common/PathHelpers.h"
#include "common/ProgramFolder.h"
#include "common/Prompter.h"
#include "common/TextLoader.h"
#include "common/ThemeIcon.h"
#include "common/ToolBarFitter.h"
#include "document/BodyText.h"
#include "document/DocumentFileCommands.h"
#include "document/FindReplaceWindow.h"
#include "document/MailDocumentData.h"
#include "document/MailDocumentWriter.h"
#include "document/MailDocumentWindow.h"
#include "document/MailDocument.h"
#include "document/WorkingCopy.h"
#include "htmltools/TableEditorWindow.h"
#include "htmltools/TableIcons.h"
#include "settings/OptionsDialog.h"
#include "settings/SettingsRecord.h"
#include "settings/Signatures.h"
#include "settings/TagLibrary.h"
#include "sending/ConnectionProbe.h"
#include "sending/SendingClock.h"
#include "shell/ReachabilityIndicator.h"
#include "shell/ReachabilityProbe.h"
#include "shell/AboutBox.h"
#include "shell/InformationBox.h"
#include "shell/Startup.h"
#include "shell/TipWindow.h"
#include "text/TextTable.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStyle>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QUrl>
#include <QWebEngineHistory>
#include <QWebEngineView>

namespace lw {
namespace {

using text::loadText;

// The menu tree, in display order. A null name is a separator (its name is given in `sep`);
// `menu` names the menu an entry belongs to. Captions are set by retranslateUi.
struct Entry
{
    // Null for a menu of the bar itself; otherwise the name of a menu that stands earlier in the
    // table.
    const char* menu;
    const char* name;
    int textId;        // 0: the fixed caption below
    const char* fixed; // caption of entries without a text id
    QKeySequence::StandardKey standard = QKeySequence::UnknownKey;
    int key = 0;
    bool hidden = false;
    bool disabled = false;
    bool checkable = false;
};

// The cast to int lets kCtrl | Qt::Key_N yield a plain int, which fits Entry::key and leaves 0
// free to mean no shortcut.
constexpr int kCtrl = int(Qt::CTRL);

// Order matters beyond display: buildMenus looks up the parent among the menus it has already
// made, so a menu's row must come before the rows of its entries, as mnuStyle does before
// mnuEditLinkStyle.
const Entry kMenus[] = {
    {nullptr, "mnuFile", 101, nullptr},
    {"mnuFile", "mnuNew", 180, nullptr, QKeySequence::UnknownKey, kCtrl | Qt::Key_N},
    {"mnuFile", "mnuOpen", 102, nullptr, QKeySequence::UnknownKey, kCtrl | Qt::Key_O},
    {"mnuFile", "mnuClose", 103, nullptr},
    {"mnuFile", "mnuSep15", 0, "-"},
    {"mnuFile", "mnuSave", 104, nullptr, QKeySequence::UnknownKey, kCtrl | Qt::Key_S},
    {"mnuFile", "mnuSaveAs", 105, nullptr},
    {"mnuFile", "mnuSep10", 0, "-"},
    {"mnuFile", "mnuSendTest", 106, nullptr},
    {"mnuFile", "mnuSendMailing", 107, nullptr},
    {"mnuFile", "mnuSep1", 0, "-"},
    {"mnuFile", "mnuRecentFile0", 0, "", QKeySequence::UnknownKey, 0, true},
    {"mnuFile", "mnuRecentFile1", 0, "", QKeySequence::UnknownKey, 0, true},
    {"mnuFile", "mnuRecentFile2", 0, "", QKeySequence::UnknownKey, 0, true},
    {"mnuFile", "mnuRecentFile3", 0, "", QKeySequence::UnknownKey, 0, true},
    {"mnuFile", "mnuSep2", 0, "-"},
    {"mnuFile", "mnuInTask", 108, nullptr, QKeySequence::UnknownKey, kCtrl | Qt::Key_Q, true},
    {"mnuFile", "mnuEnd", 109, nullptr},
    {nullptr, "mnuEdit", 110, nullptr},
    {"mnuEdit", "mnuCut", 111, nullptr, QKeySequence::UnknownKey, kCtrl | Qt::Key_X},
    {"mnuEdit", "mnuCopy", 112, nullptr, QKeySequence::UnknownKey, kCtrl | Qt::Key_C},
    {"mnuEdit", "mnuPaste", 113, nullptr, QKeySequence::UnknownKey, kCtrl | Qt::Key_V},
    {"mnuEdit", "mnuSep25", 0, "-"},
    {"mnuEdit", "mnuDelAllTag", 114, nullptr},
    {"mnuEdit", "mnuSep20", 0, "-"},
    {"mnuEdit", "mnuFind", 115, nullptr, QKeySequence::UnknownKey, kCtrl | Qt::Key_F},
    {"mnuEdit", "mnuFindNext", 116, nullptr, QKeySequence::UnknownKey, Qt::Key_F3, false, true},
    {"mnuEdit", "mnuReplace", 117, nullptr, QKeySequence::UnknownKey, kCtrl | Qt::Key_H},
    {"mnuEdit", "mnuSep7", 0, "-"},
    {"mnuEdit", "mnuSelAll", 118, nullptr, QKeySequence::UnknownKey, kCtrl | Qt::Key_A},
    {nullptr, "mnuPresentation", 119, nullptr},
    {"mnuPresentation", "mnuBold", 120, nullptr, QKeySequence::UnknownKey, kCtrl | Qt::Key_B},
    {"mnuPresentation", "mnuItalic", 121, nullptr, QKeySequence::UnknownKey, kCtrl | Qt::Key_I},
    {"mnuPresentation", "mnuUnderlign", 122, nullptr, QKeySequence::UnknownKey, kCtrl | Qt::Key_U},
    {"mnuPresentation", "mnuSep12", 0, "-"},
    {"mnuPresentation", "mnuStyle", 0, "Styles"},
    {"mnuStyle", "mnuEditLinkStyle", 405, nullptr},
    {"mnuStyle", "mnuInsertTable", 406, nullptr},
    {"mnuPresentation", "mnuSep19", 0, "-"},
    {"mnuPresentation", "mnuInsertLink", 123, nullptr, QKeySequence::UnknownKey, kCtrl | Qt::Key_L},
    {"mnuPresentation", "mnuInsertMailLink", 124, nullptr, QKeySequence::UnknownKey, kCtrl | Qt::Key_M},
    {"mnuPresentation", "mnuSep4", 0, "-"},
    {"mnuPresentation", "mnuInsertPicture", 125, nullptr, QKeySequence::UnknownKey, kCtrl | Qt::Key_P},
    {"mnuPresentation", "mnuInsertSign", 126, nullptr},
    {"mnuInsertSign", "mnuSign0", 0, "Sign"},
    {"mnuInsertSign", "mnuSign1", 0, "", QKeySequence::UnknownKey, 0, true},
    {"mnuInsertSign", "mnuSign2", 0, "", QKeySequence::UnknownKey, 0, true},
    {"mnuInsertSign", "mnuSign3", 0, "", QKeySequence::UnknownKey, 0, true},
    {"mnuInsertSign", "mnuSign4", 0, "", QKeySequence::UnknownKey, 0, true},
    {nullptr, "mnuView", 127, nullptr},
    {"mnuView", "mnuPrevious", 131, nullptr},
    {"mnuView", "mnuRefresh", 132, nullptr},
    {"mnuView", "mnuSep5", 0, "-"},
    {"mnuView", "mnuShowMail", 316, nullptr},
    {"mnuView", "mnuSep6", 0, "-"},
    {"mnuView", "mnuToolBar", 128, nullptr, QKeySequence::UnknownKey, 0, false, false, true},
    {"mnuView", "mnuStatusBar", 129, nullptr, QKeySequence::UnknownKey, 0, false, false, true},
    {nullptr, "mnuTools", 404, nullptr},
    {"mnuTools", "mnuTagLibrary", 130, nullptr},
    {"mnuTools", "mnuSep13", 0, "-"},
    {"mnuTools", "mnuDelTempFile", 317, nullptr},
    {"mnuTools", "mnuSep11", 0, "-"},
    {"mnuTools", "mnuOption", 133, nullptr},
    {nullptr, "mnuWindows", 134, nullptr},
    {"mnuWindows", "mnuArrangeWindowHori", 135, nullptr},
    {"mnuWindows", "mnuArrangeWindowVerti", 136, nullptr},
    {"mnuWindows", "mnuArrangeWindow", 137, nullptr},
    {nullptr, "mnuHelp", 0, "&?"},
    {"mnuHelp", "mnuViewHelp", 138, nullptr, QKeySequence::UnknownKey, Qt::Key_F1},
    {"mnuHelp", "mnuTipOfDay", 440, nullptr},
    {"mnuHelp", "mnuSep24", 0, "-"},
    {"mnuHelp", "mnuAbout", 139, nullptr},
};

// Entries of the two pop-up menus that the document opens over its attachment and field lists.
const Entry kPopups[] = {
    {"mnuRightClickLstAttachment", "mnuIsDynamicAttachment0", 304, nullptr},
    {"mnuRightClickLstAttachment", "mnuIsDynamicAttachment1", 305, nullptr},
    {"mnuMergingText", "mnuMergeWithFromName", 455, nullptr},
    {"mnuMergingText", "mnuMergeWithFrom", 456, nullptr},
    {"mnuMergingText", "mnuMergeWithText", 311, nullptr},
    {"mnuMergingText", "mnuMergeWithSubject", 312, nullptr},
    {"mnuMergingText", "mnuMergeWithAttachment", 313, nullptr},
};

// One row of a toolbar table. Rows of the main toolbar name a menu entry in `command`; rows of the
// table toolbar leave it null and are told apart by `key`. SP_CustomBase in `icon` means that no
// standard picture is wanted.
struct ToolButton
{
    const char* key; // nullptr: a separator
    int textId;
    const char* command; // the menu entry that runs the same command
    QStyle::StandardPixmap icon;
    const char* iconName = nullptr; // freedesktop name of the picture, taking the place of `icon`
};

// Positions count here, separators included: applyIntegrationMode hides the separator in front of
// cmdSendTest by its index, 13. A row added or removed before it shifts that number.
const ToolButton kMainToolbar[] = {
    {"cmdNew", 180, "mnuNew", QStyle::SP_CustomBase, "document-new"},
    {"cmdOpen", 102, "mnuOpen", QStyle::SP_CustomBase, "document-open"},
    {"cmdSave", 104, "mnuSave", QStyle::SP_CustomBase, "document-save"},
    {nullptr, 0, nullptr, QStyle::SP_CustomBase},
    {"cmdCut", 111, "mnuCut", QStyle::SP_CustomBase, "edit-cut"},
    {"cmdCopy", 112, "mnuCopy", QStyle::SP_CustomBase, "edit-copy"},
    {"cmdPaste", 113, "mnuPaste", QStyle::SP_CustomBase, "edit-paste"},
    {"cmdFind", 115, "mnuFind", QStyle::SP_CustomBase, "edit-find"},
    {nullptr, 0, nullptr, QStyle::SP_CustomBase},
    {"cmdPrevious", 131, "mnuPrevious", QStyle::SP_CustomBase, "go-previous"},
    {"cmdRefresh", 132, "mnuRefresh", QStyle::SP_CustomBase, "view-refresh"},
    {nullptr, 0, nullptr, QStyle::SP_CustomBase},
    {"cmdViewEml", 316, "mnuShowMail", QStyle::SP_CustomBase, "document-print-preview"},
    {nullptr, 0, nullptr, QStyle::SP_CustomBase},
    {"cmdSendTest", 106, "mnuSendTest", QStyle::SP_CustomBase, "mail-send"},
    {"cmdSend", 107, "mnuSendMailing", QStyle::SP_CustomBase, "mail-send-receive"},
};

// The whole key is handed to the table editor on a click, and it also picks the picture, so
// renaming a key here affects both.
const ToolButton kTableToolbar[] = {
    {"cmdTableVAlign0", 392, nullptr, QStyle::SP_CustomBase}, {"cmdTableVAlign1", 393, nullptr, QStyle::SP_CustomBase},
    {"cmdTableVAlign2", 394, nullptr, QStyle::SP_CustomBase}, {nullptr, 0, nullptr, QStyle::SP_CustomBase},
    {"cmdTableHAlign0", 395, nullptr, QStyle::SP_CustomBase}, {"cmdTableHAlign1", 396, nullptr, QStyle::SP_CustomBase},
    {"cmdTableHAlign2", 397, nullptr, QStyle::SP_CustomBase}, {nullptr, 0, nullptr, QStyle::SP_CustomBase},
    {"cmdTextVAlign0", 398, nullptr, QStyle::SP_CustomBase},  {"cmdTextVAlign1", 399, nullptr, QStyle::SP_CustomBase},
    {"cmdTextVAlign2", 400, nullptr, QStyle::SP_CustomBase},  {nullptr, 0, nullptr, QStyle::SP_CustomBase},
    {"cmdTextHAlign0", 401, nullptr, QStyle::SP_CustomBase},  {"cmdTextHAlign1", 402, nullptr, QStyle::SP_CustomBase},
    {"cmdTextHAlign2", 403, nullptr, QStyle::SP_CustomBase},
};

// Returns the selection of the three kinds of text control, and an empty string for any other
// control or for null.
QString selectedText(QWidget* control)
{
    if (auto* line = qobject_cast<QLineEdit*>(control))
        return line->selectedText();
    // QTextCursor separates paragraphs in a selection with U+2029 instead of a line feed. Two
    // selected lines "a" and "b" arrive as "a", U+2029, "b" and must become "a\nb" before other
    // programs can paste them as lines.
    if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        return plain->textCursor().selectedText().replace(QChar::ParagraphSeparator, '\n');
    if (auto* rich = qobject_cast<QTextEdit*>(control))
        return rich->textCursor().selectedText().replace(QChar::ParagraphSeparator, '\n');
    return {};
}

// False when the control has no text selection to replace.
bool replaceSelectedText(QWidget* control, const QString& text)
{
    // In all three kinds of control the insertion takes the place of the selection, or goes in at
    // the caret when nothing is selected. That is why paste works without a selection, and why an
    // empty text simply deletes what is selected.
    if (auto* line = qobject_cast<QLineEdit*>(control)) {
        line->insert(text);
        return true;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
        plain->textCursor().insertText(text);
        return true;
    }
    if (auto* rich = qobject_cast<QTextEdit*>(control)) {
        rich->textCursor().insertText(text);
        return true;
    }
    return false;
}

// Tests the kind of control, not whether anything is selected in it; copyOrCut checks for an empty
// selection separately. A null control gives false.
bool hasTextSelection(QWidget* control)
{
    return qobject_cast<QLineEdit*>(control) || qobject_cast<QPlainTextEdit*>(control) ||
           qobject_cast<QTextEdit*>(control);
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mdiMenu"));
    setWindowTitle(QStringLiteral("Letterwind"));
    setWindowIcon(programIcon());
    setAcceptDrops(true);
    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setObjectName(QStringLiteral("mdiArea"));
    m_mdiArea->setBackground(palette().brush(QPalette::Dark));
    setCentralWidget(m_mdiArea);
    // The lists get their full length now, one slot for each numbered menu entry (mnuRecentFile0
    // to 3, mnuSign0 to 4), because the loading methods assign by index and never append.
    m_recentFiles = QStringList(4, QString());
    m_signatureFiles = QStringList(5, QString());
    m_signatureNames = QStringList(5, QString());
    // The menus come first: buildToolbars connects each main toolbar button to a menu entry that
    // it looks up by name.
    buildMenus();
    buildToolbars();
    buildStatusBar();
    // The window is null when no sub-window is active any more. The modified mark and the window
    // list still have to be brought up to date then, so only the document's own notice depends on
    // it.
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
        if (window) {
            if (auto* document = qobject_cast<MailDocumentWindow*>(window->widget()))
                document->onActivated();
        }
        showActiveModifiedMark();
        updateWindowMenu();
    });
    // The first size fits the smallest screens in common use (1366 x 768, less the panel).
    resize(1180, 660);
}

MainWindow::~MainWindow()
{
    // The frame's document windows are deleted after this destructor, with the frame's other
    // children, and each one deleted activates another. By then this is no MainWindow any more:
    // nothing of it may answer the frame's signals.
    disconnect(m_mdiArea, nullptr, this, nullptr);
}

// Searches all descendants, so it finds entries of nested menus and toolbar buttons alike; object
// names must therefore be unique across both. An unknown name gives null, and the connections in
// buildMenus count on the name being there.
QAction* MainWindow::action(const char* name) const
{
    return findChild<QAction*>(QString::fromLatin1(name));
}

// Works in three stages: the tables become menus and actions, the numbered entries are collected
// into lists, and then the commands are connected by name. Captions are provisional: an entry
// without a fixed caption shows its object name until retranslateUi runs.
void MainWindow::buildMenus()
{
    QHash<QString, QMenu*> menus;
    for (const Entry& e : kMenus) {
        const QString name = QString::fromLatin1(e.name);
        if (!e.menu) {
            QMenu* menu = menuBar()->addMenu(e.fixed ? QString::fromUtf8(e.fixed) : name);
            menu->setObjectName(name);
            menus.insert(name, menu);
            continue;
        }
        QMenu* parentMenu = menus.value(QString::fromLatin1(e.menu));
        // A fixed caption of "-" marks a separator. It still gets its object name, so that
        // applyIntegrationMode can hide it.
        if (e.fixed && QLatin1String(e.fixed) == QLatin1String("-")) {
            parentMenu->addSeparator()->setObjectName(name);
            continue;
        }
        // The two submenus are recognised by name, not by having children. A further submenu in
        // kMenus must be added to this test; otherwise it becomes a plain action, and its children
        // find no parent menu.
        if (name == QLatin1String("mnuStyle") || name == QLatin1String("mnuInsertSign")) {
            QMenu* sub = parentMenu->addMenu(e.fixed ? QString::fromUtf8(e.fixed) : name);
            sub->setObjectName(name);
            // The submenu's action gets a name of its own, so that the plain name belongs to the
            // QMenu alone and a search for either object is unambiguous.
            sub->menuAction()->setObjectName(name + "Action");
            menus.insert(name, sub);
            continue;
        }
        QAction* a = parentMenu->addAction(e.fixed ? QString::fromUtf8(e.fixed) : name);
        a->setObjectName(name);
        if (e.key)
            a->setShortcut(QKeySequence(e.key));
        a->setVisible(!e.hidden);
        a->setEnabled(!e.disabled);
        // The mark is set before anything is connected to toggled. The handlers for mnuToolBar and
        // mnuStatusBar therefore do not run yet, at a time when the toolbar has not been built.
        if (e.checkable) {
            a->setCheckable(true);
            a->setChecked(true);
        }
    }
    m_windowMenu = menus.value(QStringLiteral("mnuWindows"));
    // Splits the fixed arranging commands from the window entries, which updateWindowMenu appends
    // below this line.
    m_windowMenu->addSeparator()->setObjectName(QStringLiteral("mnuWindowListSeparator"));
    // An action group is exclusive by default, so at most one window entry carries the check mark.
    m_windowList = new QActionGroup(this);
    connect(m_windowMenu, &QMenu::aboutToShow, this, &MainWindow::updateWindowMenu);

    // The two pop-up menus exist only to be opened over the document's lists.
    m_attachmentMenu = new QMenu(this);
    m_attachmentMenu->setObjectName(QStringLiteral("mnuRightClickLstAttachment"));
    m_mergeFieldMenu = new QMenu(this);
    m_mergeFieldMenu->setObjectName(QStringLiteral("mnuMergingText"));
    for (const Entry& e : kPopups) {
        // Whatever does not belong to mnuMergingText lands in the attachment menu, so a third
        // pop-up menu would need its own case here.
        QMenu* menu = QLatin1String(e.menu) == QLatin1String("mnuMergingText") ? m_mergeFieldMenu
                                                                              : m_attachmentMenu;
        menu->addAction(QString::fromLatin1(e.name))->setObjectName(QString::fromLatin1(e.name));
    }

    // Appending in numerical order makes the list index equal to the number in the name, which
    // loadRecentFiles relies on. The index is captured by value, as the loop variable is gone by
    // the time an entry is clicked.
    for (int i = 0; i < 4; ++i) {
        QAction* recent = action(QStringLiteral("mnuRecentFile%1").arg(i).toLatin1().constData());
        connect(recent, &QAction::triggered, this, [this, i] { openRecentFile(i); });
        m_recentFileActions.append(recent);
    }
    // The same scheme for the signatures: position i here matches slot i of m_signatureFiles and
    // m_signatureNames.
    for (int i = 0; i < 5; ++i) {
        QAction* sign = action(QStringLiteral("mnuSign%1").arg(i).toLatin1().constData());
        connect(sign, &QAction::triggered, this, [this, i] { appendSignature(i); });
        m_signActions.append(sign);
    }

    // Connects a named entry to a command on the active document. The document is looked up at
    // each trigger and not when connecting, so the command follows the window in front and does
    // nothing when there is no document.
    auto onDocument = [this](const char* name, std::function<void(MailDocumentWindow*)> command) {
        connect(action(name), &QAction::triggered, this, [this, command] {
            if (MailDocumentWindow* d = activeDocument())
                command(d);
        });
    };
    connect(action("mnuNew"), &QAction::triggered, this, [this] { newDocument(); });
    connect(action("mnuOpen"), &QAction::triggered, this, [this] { openDocument(); });
    // Closes the active sub-window directly instead of going through onDocument, so it also works
    // on a window that holds something other than a MailDocumentWindow.
    connect(action("mnuClose"), &QAction::triggered, this, [this] {
        if (QMdiSubWindow* w = m_mdiArea->activeSubWindow())
            w->close();
    });
    onDocument("mnuSave", [this](MailDocumentWindow* d) { saveDocument(d); });
    onDocument("mnuSaveAs", [this](MailDocumentWindow* d) { saveDocumentAs(d); });
    onDocument("mnuSendTest", [](MailDocumentWindow* d) { d->sendTestMail(); });
    onDocument("mnuSendMailing", [](MailDocumentWindow* d) { d->startMailing(); });
    // Exit closes the documents with their questions first: unsaved work is never dropped.
    connect(action("mnuEnd"), &QAction::triggered, this, &QWidget::close);

    connect(action("mnuCut"), &QAction::triggered, this, [this] { copyOrCut(true); });
    connect(action("mnuCopy"), &QAction::triggered, this, [this] { copyOrCut(false); });
    connect(action("mnuPaste"), &QAction::triggered, this, [this] { paste(); });
    connect(action("mnuDelAllTag"), &QAction::triggered, this, [this] { deleteAllTags(); });
    connect(action("mnuFind"), &QAction::triggered, this, [this] { showFindReplace(false); });
    connect(action("mnuReplace"), &QAction::triggered, this, [this] { showFindReplace(true); });
    // F3 works with the one find window that showFindReplace creates; before its first use there
    // is nothing to repeat.
    connect(action("mnuFindNext"), &QAction::triggered, this, [this] {
        if (m_findWindow)
            m_findWindow->findNext();
    });
    // Selects from position 0 over the length of the body text, then moves the focus there so that
    // the next key or clipboard command acts on that selection.
    onDocument("mnuSelAll", [](MailDocumentWindow* d) {
        d->setBodySelection(0, int(d->bodyText().size()));
        d->bodyEdit()->setFocus();
    });

    onDocument("mnuBold", [](MailDocumentWindow* d) { d->applyToolbarCommand(QStringLiteral("cmdBold")); });
    onDocument("mnuItalic", [](MailDocumentWindow* d) { d->applyToolbarCommand(QStringLiteral("cmdItalic")); });
    onDocument("mnuUnderlign", [](MailDocumentWindow* d) { d->applyToolbarCommand(QStringLiteral("cmdUnderlign")); });
    onDocument("mnuEditLinkStyle", [](MailDocumentWindow* d) { d->editLinkStyle(); });
    onDocument("mnuInsertTable", [](MailDocumentWindow* d) { d->insertTable(); });
    onDocument("mnuInsertLink", [](MailDocumentWindow* d) { d->insertLink(true); });
    onDocument("mnuInsertMailLink", [](MailDocumentWindow* d) { d->insertLink(false); });
    onDocument("mnuInsertPicture", [](MailDocumentWindow* d) { d->applyToolbarCommand(QStringLiteral("cmdImg")); });

    onDocument("mnuPrevious", [](MailDocumentWindow* d) {
        if (d->preview()->history()->canGoBack())
            d->preview()->back();
    });
    onDocument("mnuRefresh", [](MailDocumentWindow* d) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        d->preview()->reload();
        QApplication::restoreOverrideCursor();
    });
    onDocument("mnuShowMail", [](MailDocumentWindow* d) { d->showEmlFile(); });
    connect(action("mnuToolBar"), &QAction::toggled, this, [this](bool on) { m_mainToolBar->setVisible(on); });
    connect(action("mnuStatusBar"), &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });

    // The tag library is a tab of the options window, reached by its index; mnuOption opens the
    // same window on tab 0.
    connect(action("mnuTagLibrary"), &QAction::triggered, this, [this] { showOptions(1); });
    connect(action("mnuDelTempFile"), &QAction::triggered, this, [this] { deleteTemporaryFiles(); });
    connect(action("mnuOption"), &QAction::triggered, this, [this] { showOptions(0); });
    connect(action("mnuArrangeWindowHori"), &QAction::triggered, this, &MainWindow::tileHorizontally);
    connect(action("mnuArrangeWindowVerti"), &QAction::triggered, this, &MainWindow::tileVertically);
    connect(action("mnuArrangeWindow"), &QAction::triggered, m_mdiArea, &QMdiArea::cascadeSubWindows);
    connect(action("mnuViewHelp"), &QAction::triggered, this, [this] { showHelp(); });
    connect(action("mnuTipOfDay"), &QAction::triggered, this, [this] { showTipOfTheDay(); });
    connect(action("mnuAbout"), &QAction::triggered, this, [this] { showAbout(); });

    // The pop-up entries act on the document that opened the menu: the active one.
    onDocument("mnuIsDynamicAttachment0", [](MailDocumentWindow* d) { d->setAttachmentDynamic(true); });
    onDocument("mnuIsDynamicAttachment1", [](MailDocumentWindow* d) { d->setAttachmentDynamic(false); });
    onDocument("mnuMergeWithFromName", [](MailDocumentWindow* d) { d->insertFieldIntoFromName(); });
    onDocument("mnuMergeWithFrom", [](MailDocumentWindow* d) { d->insertFieldIntoFromAddress(); });
    onDocument("mnuMergeWithText", [](MailDocumentWindow* d) { d->insertFieldAtCaret(); });
    onDocument("mnuMergeWithSubject", [](MailDocumentWindow* d) { d->insertFieldIntoSubject(); });
    onDocument("mnuMergeWithAttachment", [](MailDocumentWindow* d) { d->insertFieldIntoAttachment(); });
}

// Creates both toolbars, of which one is meant to show at a time: showMainToolbar and
// showTableToolbar swap them. Button captions and tooltips are set later by retranslateUi.
void MainWindow::buildToolbars()
{
    m_mainToolBar = addToolBar(QStringLiteral("tbMenu"));
    m_mainToolBar->setObjectName(QStringLiteral("tbMenu"));
    m_mainToolBar->setMovable(false);
    m_mainToolBar->setIconSize(QSize(20, 20));
    m_mainToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (const ToolButton& b : kMainToolbar) {
        if (!b.key) {
            m_mainToolBar->addSeparator();
            continue;
        }
        QAction* a = m_mainToolBar->addAction(QString::fromLatin1(b.key));
        a->setObjectName(QString::fromLatin1(b.key));
        if (b.iconName)
            a->setIcon(themeIcon(QString::fromLatin1(b.iconName)));
        else if (b.icon != QStyle::SP_CustomBase)
            a->setIcon(style()->standardIcon(b.icon));
        // The button has no handler of its own but triggers the menu entry, so a command is
        // changed in one place, in buildMenus. Each row's `command` must name an existing entry.
        QAction* command = action(b.command);
        connect(a, &QAction::triggered, command, &QAction::trigger);
    }
    // The sending commands keep their captions longest: the others' pictures are the desktop's
    // common ones.
    QList<QAction*> compactable;
    // Collects the buttons handed to the fitter as compactable: all but the separators and the
    // three named here.
    for (QAction* a : m_mainToolBar->actions()) {
        if (!a->isSeparator() &&
            !QStringList{"cmdViewEml", "cmdSendTest", "cmdSend"}.contains(a->objectName()))
            compactable << a;
    }
    new ToolBarFitter(m_mainToolBar, compactable);

    m_tableToolBar = addToolBar(QStringLiteral("tbHtmlTable"));
    m_tableToolBar->setObjectName(QStringLiteral("tbHtmlTable"));
    m_tableToolBar->setMovable(false);
    for (const ToolButton& b : kTableToolbar) {
        if (!b.key) {
            m_tableToolBar->addSeparator();
            continue;
        }
        const QString key = QString::fromLatin1(b.key);
        // The provisional caption is the last character of the key, so cmdTableVAlign0 starts as
        // "0"; the tooltip from retranslateUi gives the real description.
        QAction* a = m_tableToolBar->addAction(key.right(1));
        a->setObjectName(key);
        a->setIcon(tableToolbarIcon(key));
        connect(a, &QAction::triggered, this, [this, key] { tableToolbarClicked(key); });
    }
    m_tableToolBar->hide();
}

// Panels are named sbPanel1 to sbPanel4 and addressed from 1 by the status text methods, while
// m_panels counts from 0: panel 3 is m_panels[2].
void MainWindow::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("sbStatus"));
    const int widths[4] = {260, 80, 320, 32};
    for (int i = 0; i < 4; ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("sbPanel%1").arg(i + 1));
        panel->setMinimumWidth(widths[i]);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        // The first panel takes the spare width on the left. The others are permanent widgets,
        // which stay at the right edge and are not covered by a temporary status message.
        if (i == 0)
            bar->addWidget(panel, 1);
        else
            bar->addPermanentWidget(panel);
        m_panels.append(panel);
    }
    m_panels[2]->hide(); // shown while a document is programmed
}

// Finds each object again by its table name and sets its caption, so it can run repeatedly without
// rebuilding anything. It must run after the menus and toolbars exist.
void MainWindow::retranslateUi()
{
    for (const Entry& e : kMenus) {
        // Entries without a text id keep what they have. This protects the recent file and
        // signature entries, whose captions are set from data and not from the text table.
        if (!e.textId)
            continue;
        const QString name = QString::fromLatin1(e.name);
        const QString caption = loadText(e.textId);
        // A name may belong to a menu or to an action. Menus are tried first; only when there is
        // none is the name looked up as an action.
        if (auto* menu = findChild<QMenu*>(name)) {
            // Every menu of the bar opens from the keyboard: a caption without an access key
            // gets one on its first letter ("Tools", "Outils": no other menu starts so).
            menu->setTitle(!e.menu && !caption.contains(QLatin1Char('&')) ? QLatin1Char('&') + caption
                                                                           : caption);
        }
        else if (QAction* a = action(e.name))
            a->setText(caption);
    }
    for (const Entry& e : kPopups) {
        if (QAction* a = action(e.name))
            a->setText(loadText(e.textId));
    }
    // The main toolbar repeats the menu captions without access keys; the table toolbar's
    // tooltips are its texts unchanged.
    for (const ToolButton& b : kMainToolbar) {
        // Separators have a null key, which must not reach action().
        if (QAction* a = b.key ? action(b.key) : nullptr) {
            const QString caption = text::withoutAccessKey(loadText(b.textId));
            a->setText(caption);
            a->setToolTip(caption);
        }
    }
    for (const ToolButton& b : kTableToolbar) {
        if (QAction* a = b.key ? action(b.key) : nullptr)
            a->setToolTip(loadText(b.textId));
    }
}

// The order carries dependencies: the settings have to be loaded before the signatures and the
// probe interval are read from the record. A load that reports EndProgram stops everything after
// it and returns false, with no document opened.
bool MainWindow::startUp(const QStringList& arguments)
{
    SettingsRecord& s = appSettings();
    startup::setVersionInfo(s);
    ensureProgramFolder();
    startup::deleteStalePopFile();
    retranslateUi();

    // LoadSettings
    if (startup::loadRegistrySettings(s) == startup::Outcome::EndProgram)
        return false;
    if (startup::loadConfigDatabase(s) == startup::Outcome::EndProgram)
        return false;
    loadRecentFiles();
    loadSignatures();

    startReachabilityProbe();

    // Handled once both the registry and the configuration database have filled the record, so the
    // command line is applied on top of the stored settings.
    const startup::CommandLine cmd = startup::parseCommandLine(startup::commandLineText(arguments));
    startup::applyCommandLine(s, cmd);
    if (!cmd.documentPath.isEmpty()) {
        openMailFile(cmd.documentPath);
        if (cmd.integration)
            s.m_lastPath = cmd.documentPath;
    }

    // The position moves on by one here, at a start with tips switched on. Opening the window
    // through mnuTipOfDay leaves it where it is.
    if (s.m_showTips) {
        ++s.m_tipPosition;
        showTipOfTheDay();
    }
    return true;
}

// Fills and shows the entries that have a file; the rest stay hidden, as kMenus created them.
void MainWindow::loadRecentFiles()
{
    const QStringList files = startup::readRecentFiles();
    for (int i = 0; i < 4; ++i) {
        // value() gives an empty string past the end of a shorter list, so the indexing below is
        // reached only for positions that exist. With two files read, entries 2 and 3 are skipped
        // here.
        if (files.value(i).isEmpty())
            continue;
        m_recentFiles[i] = files[i];
        m_recentFileActions[i]->setText(fileNameOf(files[i]));
        m_recentFileActions[i]->setVisible(true);
    }
}

// Takes away the sending commands, Save As and the recent files, both from the menu and from the
// toolbar. Nothing here brings them back, and loadRecentFiles would show its entries again if it
// ran afterwards.
void MainWindow::applyIntegrationMode()
{
    const QList<QAction*> buttons = m_mainToolBar->actions();
    for (const char* key : {"cmdSendTest", "cmdSend"}) {
        if (QAction* a = action(key))
            a->setVisible(false);
    }
    // Index 13 is the separator between cmdViewEml (12) and cmdSendTest (14). It has no object
    // name to look it up by, and would be left dangling at the end of the bar once both sending
    // buttons are hidden.
    if (buttons.size() >= 14)
        buttons[13]->setVisible(false);
    // The separators go along with the entries they enclose. What stays at the bottom of the File
    // menu is mnuSave, mnuSep2 and mnuEnd, without two lines in a row.
    for (const char* name : {"mnuSaveAs", "mnuSep10", "mnuSendTest", "mnuSendMailing", "mnuSep1", "mnuInTask"}) {
        if (QAction* a = action(name))
            a->setVisible(false);
    }
    for (QAction* recent : m_recentFileActions)
        recent->setVisible(false);
}

// Brings the five signature entries into line with the stored signatures. It sets or clears every
// slot, so it can be called again after signatures have been added or removed. Signatures beyond
// the fifth get no entry.
void MainWindow::loadSignatures()
{
    QString error;
    const QList<sign::Signature> loaded = sign::loadMenuSignatures(appSettings(), &error);
    // A read error is reported but does not end the method: the entries are still updated from
    // whatever was returned, and with an empty list they are all hidden.
    if (!error.isEmpty())
        Prompter::tell(error, Prompter::Icon::Exclamation);
    const QString defaultMark = " (" + loadText(241) + ")";
    for (int i = 0; i < m_signActions.size(); ++i) {
        QAction* entry = m_signActions[i];
        if (i >= loaded.size()) {
            // A slot that was freed leaves no entry behind that would insert a stale file.
            m_signatureFiles[i].clear();
            m_signatureNames[i].clear();
            entry->setVisible(false);
            continue;
        }
        const sign::Signature& signature = loaded[i];
        m_signatureFiles[i] = signature.path;
        m_signatureNames[i] = signature.name;
        // A single & in a caption would turn into an access key. Doubled, "Sales & Support"
        // becomes "Sales && Support" and is displayed with one &. The stored name stays unescaped.
        QString caption = QString(signature.name).replace('&', QLatin1String("&&"));
        // The default is recognised by the signature's own slot number, not by its position i in
        // the loaded list.
        if (signature.slot == appSettings().m_defaultSign)
            caption += defaultMark;
        entry->setText(caption);
        entry->setVisible(true);
    }
}

// Adds the signature at the end of the body, wherever the caret is. Without a document, with an
// index out of range, an empty slot or a file that yields no text, the body stays untouched.
void MainWindow::appendSignature(int index)
{
    MailDocumentWindow* d = activeDocument();
    if (!d || index < 0 || index >= m_signatureFiles.size())
        return;
    if (m_signatureFiles[index].isEmpty())
        return;
    const auto signature = sign::insertedText(m_signatureFiles[index]);
    if (!signature)
        return;
    // A line with <br> parts the signature from the text: body "Hi" and signature "Bye" give "Hi",
    // "<br>" and "Bye" on three lines ended by CR LF. The preview is refreshed only after the new
    // body is in place.
    d->setBodyText(d->bodyText() + "\r\n<br>\r\n" + *signature);
    d->refreshPreview();
}

// Null in two cases: no sub-window is active, or the active one holds another kind of widget.
// Callers have to test for it.
MailDocumentWindow* MainWindow::activeDocument() const
{
    QMdiSubWindow* window = m_mdiArea->activeSubWindow();
    return window ? qobject_cast<MailDocumentWindow*>(window->widget()) : nullptr;
}

// Skips sub-windows that hold something other than a mail document, so the result can be shorter
// than the window list.
QList<MailDocumentWindow*> MainWindow::documents() const
{
    QList<MailDocumentWindow*> list;
    for (QMdiSubWindow* w : m_mdiArea->subWindowList()) {
        if (auto* d = qobject_cast<MailDocumentWindow*>(w->widget()))
            list.append(d);
    }
    return list;
}

// Panels count from 1. With four panels, 1 writes to m_panels[0] and 4 to m_panels[3]; 0 or 5 is
// ignored.
void MainWindow::setStatusPanelText(int panel, const QString& text)
{
    if (panel >= 1 && panel <= m_panels.size())
        m_panels[panel - 1]->setText(text);
}

QString MainWindow::statusPanelText(int panel) const
{
    return panel >= 1 && panel <= m_panels.size() ? m_panels[panel - 1]->text() : QString();
}

void MainWindow::setScheduleStatusVisible(bool visible)
{
    m_panels[2]->setVisible(visible);
}

// Follows the check mark of mnuToolBar, so a user who has switched the main toolbar off does not
// get it back when the table tools go away.
void MainWindow::showMainToolbar()
{
    m_mainToolBar->setVisible(action("mnuToolBar")->isChecked());
    m_tableToolBar->hide();
}

// Hides the main toolbar without changing the check mark of mnuToolBar; showMainToolbar needs that
// mark to restore the user's choice.
void MainWindow::showTableToolbar()
{
    m_mainToolBar->hide();
    m_tableToolBar->show();
}

void MainWindow::setPresentationMenuVisible(bool visible)
{
    // The menu's action is what stands in the menu bar. Setting the visibility of the QMenu itself
    // would concern the popped-up menu instead.
    if (auto* menu = findChild<QMenu*>(QStringLiteral("mnuPresentation")))
        menu->menuAction()->setVisible(visible);
}

// Blocks until the box is closed, so the caller goes on only after the user has seen the message.
void MainWindow::showInformationBox(const QString& registryValue, const QString& message)
{
    InformationBox box(registryValue, message, this);
    box.exec();
}

void MainWindow::showOptionsAfterSignature()
{
    // The window was only hidden while the signature was edited; it comes back as it was.
    if (m_optionsDialog) {
        m_optionsDialog->show();
        m_optionsDialog->raise();
        m_optionsDialog->activateWindow();
        // A window manager may refuse it the focus; the saved signature must show all the same.
        m_optionsDialog->onActivated();
        return;
    }
    showOptions(OptionsDialog::TabSign);
}

// Creates the options window on first use and then reuses it, switching it to the wanted tab.
void MainWindow::showOptions(int tab)
{
    if (!m_optionsDialog)
        m_optionsDialog = new OptionsDialog(this);
    m_optionsDialog->showOnTab(tab);
}

OptionsDialog* MainWindow::optionsDialog() const
{
    return m_optionsDialog;
}

void MainWindow::showDocumentWindow(MailDocumentWindow* document)
{
    addDocumentWindow(document);
}

// One find window serves all documents: it is created on first use and pointed at the active
// document on each call. `replace` chooses between the find and the replace form.
void MainWindow::showFindReplace(bool replace)
{
    MailDocumentWindow* d = activeDocument();
    if (!d)
        return;
    if (!m_findWindow)
        m_findWindow = new FindReplaceWindow(this);
    m_findWindow->showFor(d, replace);
    // kMenus creates mnuFindNext disabled; from here on there is a find window for it to work
    // with.
    action("mnuFindNext")->setEnabled(true);
}

// Works on the control that the document reports as active. All checks come before the clipboard
// is touched, so a command without a text selection leaves the earlier clipboard content alone.
void MainWindow::copyOrCut(bool cut)
{
    MailDocumentWindow* d = activeDocument();
    if (!d)
        return;
    QWidget* control = d->activeControl();
    if (!hasTextSelection(control))
        return;
    const QString selected = selectedText(control);
    if (selected.isEmpty())
        return;
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(selected);
    // Cutting is copying followed by replacing the selection with an empty text. The clipboard
    // already holds the text by then.
    if (cut)
        replaceSelectedText(control, QString());
    control->setFocus();
}

// Inserts the clipboard's plain text, replacing the selection or going in at the caret. The focus
// moves only if the control could take text.
void MainWindow::paste()
{
    MailDocumentWindow* d = activeDocument();
    if (!d)
        return;
    QWidget* control = d->activeControl();
    if (replaceSelectedText(control, QApplication::clipboard()->text()))
        control->setFocus();
}

void MainWindow::deleteAllTags()
{
    MailDocumentWindow* d = activeDocument();
    if (!d)
        return;
    // The question comes before the body is touched; No leaves it as it is.
    if (Prompter::ask(loadText(252), Prompter::Buttons::YesNo, Prompter::Icon::Exclamation,
                      loadText(216)) == Prompter::Answer::No)
        return;
    d->setBodyText(taglib::deleteAllTags(d->bodyText()));
}

void MainWindow::deleteTemporaryFiles()
{
    // Override cursors form a stack, so this call needs exactly one matching restore, and no
    // return may slip in between.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    workingcopy::deleteOldFiles(tempHtmFolder(), QDate::currentDate());
    QApplication::restoreOverrideCursor();
}

void MainWindow::showHelp()
{
    const QString help = programFile(QStringLiteral("Letterwind.chm"));
    // The file is checked first, so that a missing help file gives the program's own message
    // instead of a request the desktop cannot fulfil.
    if (!isFileExist(help)) {
        Prompter::tell(loadText(407), Prompter::Icon::Exclamation);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(help));
}

// Called from startUp after the settings are loaded, because the check interval is read from the
// record. The indicator is tied to the probe and to the fourth status panel before the probe
// starts.
void MainWindow::startReachabilityProbe()
{
    auto* probe = new ReachabilityProbe(ReachabilityProbe::makeSocket(), SendingClock::instance(), this);
    new ReachabilityIndicator(probe, m_panels[3]);
    probe->start(appSettings().m_connectCheckInterval);
}

void MainWindow::showTipOfTheDay()
{
    TipWindow::showInstance(this);
}

void MainWindow::showAbout()
{
    AboutBox box(this);
    box.exec();
}

// The editor is looked up at the moment of the click, since the toolbar outlives any single
// editor; without an open one the click has no effect.
void MainWindow::tableToolbarClicked(const QString& key)
{
    if (TableEditorWindow* editor = TableEditorWindow::find(this))
        editor->runToolbarCommand(key);
}

// Stacks the windows as rows of full width. The empty check also guards the division below against
// a count of zero.
void MainWindow::tileHorizontally()
{
    const QList<QMdiSubWindow*> windows = m_mdiArea->subWindowList();
    if (windows.isEmpty())
        return;
    const QRect area = m_mdiArea->viewport()->rect();
    // Whole pixels only: an area 600 high with 7 windows gives rows of 85, starting at 0, 85, 170
    // and so on, and 5 pixels stay free at the bottom.
    const int height = area.height() / int(windows.size());
    for (int i = 0; i < windows.size(); ++i) {
        // A maximised or minimised window has to return to its normal state first, so that the
        // geometry set next describes what is shown.
        windows[i]->showNormal();
        windows[i]->setGeometry(0, i * height, area.width(), height);
    }
}

// The counterpart with columns of full height. An area 1000 wide with 3 windows gives columns of
// 333 at 0, 333 and 666, leaving one pixel at the right.
void MainWindow::tileVertically()
{
    const QList<QMdiSubWindow*> windows = m_mdiArea->subWindowList();
    if (windows.isEmpty())
        return;
    const QRect area = m_mdiArea->viewport()->rect();
    const int width = area.width() / int(windows.size());
    for (int i = 0; i < windows.size(); ++i) {
        windows[i]->showNormal();
        windows[i]->setGeometry(i * width, 0, width, area.height());
    }
}

void MainWindow::showActiveModifiedMark()
{
    // A maximised document lends the frame its title with its unsaved mark. The frame passes on
    // a change of the mark, but never takes it back when a document comes to the front again,
    // and a closing window clears it: the mark always follows the document in front.
    const QMdiSubWindow* active = m_mdiArea->activeSubWindow();
    // The title must contain the "[*]" placeholder as well: it is where Qt shows the mark, and Qt
    // warns when a window is set modified without it.
    const bool modified =
        active && active->isWindowModified() && windowTitle().contains(QLatin1String("[*]"));
    // Setting the mark sends another ModifiedChange event, which comes back here through
    // changeEvent. The comparison ends that round trip, because the second pass finds both values
    // equal.
    if (modified != isWindowModified())
        setWindowModified(modified);
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The constructor sets the window title before it creates the MDI area, so a title change can
    // arrive while there is no area to ask.
    if (m_mdiArea && (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::ModifiedChange))
        showActiveModifiedMark();
}

// Rebuilds the window entries from scratch, both on each activation and just before the menu
// opens, so that closed windows and changed titles are reflected.
void MainWindow::updateWindowMenu()
{
    // The loop runs over the copy that actions() returns, so entries can be removed on the way.
    // Deleting an action also takes it out of the menu.
    for (QAction* a : m_windowList->actions()) {
        m_windowList->removeAction(a);
        delete a;
    }
    const QList<QMdiSubWindow*> windows = m_mdiArea->subWindowList();
    for (int i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* w = windows[i];
        // A document is listed by its name and, while it is unsaved, the mark its title shows.
        QString title = w->windowTitle();
        // The & is doubled here for the same reason as in loadSignatures: a file name must not
        // introduce an access key of its own.
        if (const auto* document = qobject_cast<const MailDocumentWindow*>(w->widget()))
            title = QString(document->caption()).replace(QLatin1Char('&'), QLatin1String("&&")) +
                    (w->isWindowModified() ? QStringLiteral("*") : QString());
        // The number goes in first and the title last, so a title that itself contains something
        // like %2 is not treated as a placeholder. An unsaved first document "Offer" is listed as
        // "1 Offer*", with 1 as its access key.
        QAction* a = m_windowMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(title));
        a->setObjectName(QStringLiteral("mnuWindowEntry%1").arg(i));
        a->setCheckable(true);
        a->setChecked(w == m_mdiArea->activeSubWindow());
        m_windowList->addAction(a);
        // The entry keeps a plain pointer to its sub-window, which is one more reason to rebuild
        // the list before the menu opens.
        connect(a, &QAction::triggered, this, [this, w] { m_mdiArea->setActiveSubWindow(w); });
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Each document asks its own questions; one that is kept open keeps the program running.
    m_mdiArea->closeAllSubWindows();
    // A sub-window that refused to close is still in the list. Ignoring the event then keeps the
    // frame open, while the documents that did close stay closed.
    if (!m_mdiArea->subWindowList().isEmpty()) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace lw
