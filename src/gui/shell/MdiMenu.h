#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

class QAction;
class QActionGroup;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMimeData;
class QMenu;
class QToolBar;

namespace lw {

class FrmMail;
class FrmOptions;

// The program's main window: the frame that holds every mail document, with the menus,
// toolbars and status bar. Its load runs the whole start-up; closing it ends the program.
// Commands that work on a document act on the active document window and do nothing when
// there is none.
class MdiMenu : public QMainWindow
{
    Q_OBJECT

public:
    explicit MdiMenu(QWidget* parent = nullptr);
    ~MdiMenu() override;

    // Runs the start-up with the program's arguments (argv). False when the program must end
    // (the user has been told why); the window is then not shown.
    bool MDIForm_Load(const QStringList& arguments);

    // Reads File1..File4 into the recent-file entries of the File menu.
    void LoadRecentFileList();
    // Hides, for the whole run, the commands that integration mode does not offer.
    void DoIntegrationKVD();
    // Sets every menu caption and toolbar tooltip from the text table.
    void ApplyLangMdiMenu();
    // Reads the signature slots into the signature menu.
    void LoadSign();

    // File commands.
    FrmMail* mnuNew_Click();
    void mnuOpen_Click();
    void mnuRecentFile_Click(int index);
    // Opens an .htm, .html or .txt file in a new document window; other files are ignored.
    bool OpenMailFile(const QString& path);
    // Opens every dropped file, in order, through OpenMailFile.
    void MDIForm_OLEDragDrop(const QMimeData* data);
    // Saves the document (Save As when it has no file yet). False when nothing was written.
    bool mnuSave_Click(FrmMail* document);
    bool mnuSaveAs_Click(FrmMail* document);
    // Appends signature i to the active document's body.
    void mnuSign_Click(int index);

    // The pop-up menus the document opens over its attachment and field lists.
    QMenu* attachmentMenu() const { return m_mnuRightClickLstAttachment; }
    QMenu* mergingTextMenu() const { return m_mnuMergingText; }

    FrmMail* activeDocument() const;
    QList<FrmMail*> documents() const;
    QMdiArea* mdiArea() const { return m_mdiArea; }
    const QStringList& recentFiles() const { return m_arrRecentFile; }

    // What document windows change on the frame.
    void setStatusPanelText(int panel, const QString& text);
    QString statusPanelText(int panel) const;
    void setScheduleStatusVisible(bool visible);
    void showMainToolbar();
    void showTableToolbar();
    void setPresentationMenuVisible(bool visible);
    void showInformationBox(const QString& registryValue, const QString& message);
    void showOptionsAfterSignature();
    // Opens the options window (one for the program) on a tab; an open one comes to the front.
    void showOptions(int tab);
    FrmOptions* frmOptions() const;
    // Adds a document window its creator has set up, maximised and active.
    void showDocumentWindow(FrmMail* document);

    // Tiling the frame itself does not offer: one window above the other, or side by side.
    void tileHorizontally();
    void tileVertically();

    // Signature slots (file path and display name), filled by LoadSign.
    QStringList m_arrSignFile;
    QStringList m_arrSignName;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildMenus();
    void buildToolbars();
    void buildStatusBar();
    QAction* action(const char* name) const;
    void addDocumentWindow(FrmMail* document);
    bool writeDocument(FrmMail* document, const QString& path, bool headerMode);
    void registerSavedSignature(FrmMail* document);
    void updateWindowMenu();
    void copyOrCut(bool cut);
    void paste();
    void deleteAllTags();
    void showFindReplace(bool replace);
    void showHelp();
    void deleteTemporaryFiles();
    void startReachabilityProbe();
    void showTipOfTheDay();
    void showAbout();
    void tableToolbarClicked(const QString& key);

    QMdiArea* m_mdiArea = nullptr;
    QToolBar* m_tbMenu = nullptr;
    QToolBar* m_tbHtmlTable = nullptr;
    QMenu* m_mnuWindows = nullptr;
    QMenu* m_mnuRightClickLstAttachment = nullptr;
    QMenu* m_mnuMergingText = nullptr;
    QActionGroup* m_windowList = nullptr;
    QList<QLabel*> m_panels;
    QStringList m_arrRecentFile;
    QList<QAction*> m_recentFileActions;
    QList<QAction*> m_signActions;
    QPointer<FrmOptions> m_frmOptions;
};

} // namespace lw
