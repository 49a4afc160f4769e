#pragma once

#include "htmltools/TableCellEditing.h"
#include "htmltools/TableFieldRules.h"
#include "htmltools/TableLayout.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMdiArea;
class QMenu;
class QMenuBar;
class QRadioButton;
class QToolBar;
class QTreeWidget;
class QWebEngineView;

namespace lw {

class MailDocumentWindow;
class MainWindow;
class TableLayoutLibrary;

// The window in which the user designs an HTML table for a mail document: it shows a
// TableLayout (settings fields, alignment menus and the cell grid), previews the table on the
// document's background and inserts it into the document's body or copies it. Named layouts
// are kept in the user's layout library and carried between installations as library files.
// One per main window, shown as a child window beside the documents.
class TableEditorWindow : public QWidget
{
    Q_OBJECT

public:
    // Loads the editor with the default 2 x 2 table for the document; `bodyColor` is the
    // background the preview shows the table on.
    TableEditorWindow(MainWindow* mainWindow, MailDocumentWindow* document, const QString& bodyColor,
                      QWidget* parent = nullptr);
    ~TableEditorWindow() override;

    // Opens the editor for the document, or hands the open one over to it (keeping its table;
    // the new colour shows at the next refresh), maximised and in front.
    static TableEditorWindow* openFor(MainWindow* mainWindow, MailDocumentWindow* document,
                                      const QString& bodyColor);
    // The open editor of this main window, if any.
    static TableEditorWindow* find(const MainWindow* mainWindow);

    // The document the table goes into; null once that document has closed.
    MailDocumentWindow* document() const { return m_document; }
    void setDocument(MailDocumentWindow* document, const QString& bodyColor);
    // Runs a button of the main window's table toolbar ("cmdTableVAlign1", "cmdTextHAlign2"...).
    void runToolbarCommand(const QString& key);
    QString bodyColor() const { return m_bodyColor; }

    // The table as designed: the fields as typed, the ticked alignments and the grid.
    TableLayout tableLayout() const;
    // Shows another layout: the fields are set (and checked) one by one, then the preview is
    // rebuilt once.
    void setTableLayout(const TableLayout& layout);

    // The four alignment menus; index 0, 1 or 2 (anything else is ignored). The main window's
    // table toolbar calls these too.
    void setTableHorizontalAlignment(int index);
    void setTableVerticalAlignment(int index);
    void setTextHorizontalAlignment(int index);
    void setTextVerticalAlignment(int index);

    // The generated table, as it is inserted and copied.
    QString tableHtml() const;
    // Puts the table at the document body's selection and closes the editor. With the document
    // closed it says so and stays open with the table.
    void insertTable();
    // Puts the table on the clipboard; the editor stays open.
    void copyTable();

    // The preview page's file.
    QString previewPath() const { return m_previewPath; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    QMenuBar* buildMenus();
    void retranslateUi();
    void onNumericFieldChanged(tablefields::Field field, QLineEdit* box);
    void setAlignment(QActionGroup* group, int& target, int index);
    void readFields(TableLayout& layout) const;
    void refreshPreview();
    void showPreviewPage(const QString& page);

    // The cell list: the chosen row or column and what is selected in it.
    tablecells::Line selectionLine() const;
    int chosenLine() const;
    QList<bool> selectedEntries() const;
    void fillSelectionList();
    void showChosenLine();
    void afterCellCommand(int chosen);
    void mergeCells();
    void dissociateCells();
    void selectAllCells();
    void applyCellDetails();
    void chooseTableColor();
    void chooseCellColor();
    void onActivated();
    void closeWindow();

    // The layout library (TableEditorWindowLibrary.cpp). Without a usable Config.zk its
    // controls stay disabled and the rest of the editor works as ever.
    QWidget* buildLibraryControls();
    void retranslateLibrary();
    void fillLibraryList();
    void loadNamedLayout();
    void startNewLayout();
    void saveNamedLayout();
    void deleteNamedLayout();
    void importLayout();
    void exportLayout();
    QString libraryName() const;
    void setLibraryName(const QString& name);

    MainWindow* m_main = nullptr;
    QPointer<MailDocumentWindow> m_document;
    QString m_bodyColor = QStringLiteral("#ffffff");
    QString m_previewPath;
    bool m_loading = true;
    TableLayout m_layout;

    QLineEdit* m_widthEdit = nullptr;
    QLineEdit* m_heightEdit = nullptr;
    QLineEdit* m_paddingEdit = nullptr;
    QLineEdit* m_spacingEdit = nullptr;
    QLineEdit* m_borderEdit = nullptr;
    QLineEdit* m_colorEdit = nullptr;
    QLineEdit* m_tableAttributesEdit = nullptr;
    QLineEdit* m_rowsEdit = nullptr;
    QLineEdit* m_columnsEdit = nullptr;
    QLineEdit* m_rowAttributesEdit = nullptr;
    QLineEdit* m_cellAttributesEdit = nullptr;
    QRadioButton* m_byRowOption = nullptr;
    QRadioButton* m_byColumnOption = nullptr;
    QComboBox* m_lineCombo = nullptr;
    QTreeWidget* m_cellList = nullptr;
    QLineEdit* m_cellColorEdit = nullptr;
    QLineEdit* m_cellAttributesDetailEdit = nullptr;
    QWebEngineView* m_preview = nullptr;
    QMenu* m_cellMenu = nullptr;
    QActionGroup* m_tableHorizontalGroup = nullptr;
    QActionGroup* m_tableVerticalGroup = nullptr;
    QActionGroup* m_textHorizontalGroup = nullptr;
    QActionGroup* m_textVerticalGroup = nullptr;

    std::unique_ptr<TableLayoutLibrary> m_library;
    QComboBox* m_libraryCombo = nullptr;
    QToolBar* m_libraryBar = nullptr;
    QMenu* m_libraryMenu = nullptr;
    QLabel* m_libraryProblem = nullptr;
};

} // namespace lw
