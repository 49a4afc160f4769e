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

class FindReplaceWindow;
class MailDocumentWindow;
class OptionsDialog;

// The program's main window: the frame that holds every mail document, with the menus,
// toolbars and status bar. Its load runs the whole start-up; closing it ends the program.
// Commands that work on a document act on the active document window and do nothing when
// there is none.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Runs the start-up with the program's arguments (argv). False when the program must end
    // (the user has been told why); the window is then not shown.
    bool startUp(const QStringList& arguments);

    // Reads File1..File4 into the recent-file entries of the File menu.
    void loadRecentFiles();
    // Hides, for the whole run, the commands that integration mode does not offer.
    void applyIntegrationMode();
    // Sets every menu caption and toolbar tooltip from the text table.
    void retranslateUi();
    // Reads the signature slots into the signature menu.
    void loadSignatures();

    // File commands.
    MailDocumentWindow* newDocument();
    void openDocument();
    void openRecentFile(int index);
    // Opens a document file in a new document window, in the format openFormatOf gives it. False,
    // the user told why, when nothing opened: a file that cannot be read or is no text document.
    bool openMailFile(const QString& path);
    // Opens every dropped file, in order, through openMailFile.
    void openDroppedFiles(const QMimeData* data);
    // Saves the document (Save As when it has no file yet). False when nothing was written.
    bool saveDocument(MailDocumentWindow* document);
    bool saveDocumentAs(MailDocumentWindow* document);
    // Appends signature i to the active document's body.
    void appendSignature(int index);

    // The pop-up menus the document opens over its attachment and field lists.
    QMenu* attachmentMenu() const { return m_attachmentMenu; }
    QMenu* mergingTextMenu() const { return m_mergeFieldMenu; }

    MailDocumentWindow* activeDocument() const;
    QList<MailDocumentWindow*> documents() const;
    QMdiArea* mdiArea() const { return m_mdiArea; }
    const QStringList& recentFiles() const { return m_recentFiles; }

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
    OptionsDialog* optionsDialog() const;
    // Adds a document window its creator has set up, maximised and active.
    void showDocumentWindow(MailDocumentWindow* document);

    // Tiling the frame itself does not offer: one window above the other, or side by side.
    void tileHorizontally();
    void tileVertically();

    // Signature slots (file path and display name), filled by loadSignatures.
    QStringList m_signatureFiles;
    QStringList m_signatureNames;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildMenus();
    void buildToolbars();
    void buildStatusBar();
    QAction* action(const char* name) const;
    // Adds, loads and shows a document window; false, the window gone, when its file could not
    // be loaded.
    bool addDocumentWindow(MailDocumentWindow* document);
    bool writeDocument(MailDocumentWindow* document, const QString& path, bool headerMode);
    void registerSavedSignature(MailDocumentWindow* document);
    void updateWindowMenu();
    void showActiveModifiedMark();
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
    QToolBar* m_mainToolBar = nullptr;
    QToolBar* m_tableToolBar = nullptr;
    QMenu* m_windowMenu = nullptr;
    QMenu* m_attachmentMenu = nullptr;
    QMenu* m_mergeFieldMenu = nullptr;
    QActionGroup* m_windowList = nullptr;
    QList<QLabel*> m_panels;
    QStringList m_recentFiles;
    QList<QAction*> m_recentFileActions;
    QList<QAction*> m_signActions;
    QPointer<OptionsDialog> m_optionsDialog;
    QPointer<FindReplaceWindow> m_findWindow;
};

} // namespace lw
