#pragma once

#include <QMainWindow>
#include <QStringList>

class QAction;
class QMdiArea;
class QMenu;
class QToolBar;

namespace lw {

// The program's main window: the frame that holds every mail document, with the menus,
// toolbars and status bar. Its load runs the whole start-up; closing it ends the program.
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

    // Opens a mailing document in a new document window. Documents are not opened yet by this
    // version of the window, so this answers false.
    bool OpenMailFile(const QString& path);

    const QStringList& recentFiles() const { return m_arrRecentFile; }
    QMdiArea* mdiArea() const { return m_mdiArea; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildToolbar();
    QAction* addNamedAction(QMenu* menu, const QString& name, const QKeySequence& shortcut = {});
    void LoadSign();
    void startReachabilityProbe();
    void showTipOfTheDay();

    QMdiArea* m_mdiArea = nullptr;
    QToolBar* m_tbMenu = nullptr;
    QStringList m_arrRecentFile;
    QList<QAction*> m_recentFileActions;
};

} // namespace lw
