/*
 * Designs an HTML table in a window of the main window's MDI area. Text boxes, alignment menus and
 * cell commands all feed one TableLayout, m_layout, from which refreshPreview builds the page for
 * the web view and then refills the lists of rows, columns and cells. While m_loading is set
 * refreshPreview does nothing, so many fields can be filled at the cost of one refresh. The
 * finished markup replaces the selection in the document's body or goes to the clipboard. A cell
 * command changes m_layout first, then refreshes, then shows the same row or column again.
 */
#include "htmltools/TableEditorWindow.h"

#include "common/ProgramFolder.h"
#include "common/Prompter.h"
#include "common/StorableTextValidator.h"
#include "common/TextFile.h"
#include "common/TextLoader.h"
#include "document/MailDocumentWindow.h"
#include "htmltools/ColorPicker.h"
#include "htmltools/TableHtml.h"
#include "htmltools/TableIcons.h"
#include "htmltools/TableLayoutLibrary.h"
#include "shell/MainWindow.h"
#include "text/TextTable.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace lw {

using tablefields::Field;
using text::loadText;

namespace {

// A width of 0 leaves the box free to grow with its layout; a positive one fixes it in pixels.
QLineEdit* newField(QWidget* parent, const char* name, int width = 0)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    if (width > 0)
        box->setFixedWidth(width);
    return box;
}

QLabel* newLabel(QWidget* parent, const char* name, const QString& text = {})
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // "Table properties <TABLE> :" is shown as it stands, not read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A group of three exclusive, checkable entries ("Left", "Center", "Right" or "Top", "Middle",
// "Bottom") named name0..name2, added to the menu.
QActionGroup* addAlignmentEntries(QMenu* menu, const char* name)
{
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (int i = 0; i < 3; ++i) {
        QAction* a = menu->addAction(QString());
        a->setObjectName(QString::fromLatin1(name) + QString::number(i));
        a->setCheckable(true);
        // The first entry starts checked, and each entry carries its index as data. Position and
        // data must agree: the menu handlers pass on the data, while setAlignment finds the entry
        // by its position in the group.
        a->setChecked(i == 0);
        a->setData(i);
        group->addAction(a);
    }
    return group;
}

} // namespace

TableEditorWindow::TableEditorWindow(MainWindow* mainWindow, MailDocumentWindow* document,
                                     const QString& bodyColor, QWidget* parent)
    : QWidget(parent), m_main(mainWindow)
{
    setObjectName(QStringLiteral("frmCreateHtmlTable"));
    setWindowIcon(tableEditorIcon());
    // Set before the controls exist, because filling them emits textChanged and would otherwise
    // write and load a preview for every default.
    m_loading = true;
    setDocument(document, bodyColor);
    // Needed by showPreviewPage, which is called further down in this constructor.
    m_previewPath = tempHtmFolder() + QStringLiteral("/Temp~table.htm");
    buildControls();
    // Texts are assigned by object name, so this can only follow the building of the controls.
    retranslateUi();
    showPreviewPage(QStringLiteral("<html>\r\n</html>\r\n"));

    // The fields' own checks run (and pass) while the defaults go in; the preview waits.
    m_borderEdit->setText(QStringLiteral("1"));
    m_widthEdit->setText(QStringLiteral("0"));
    m_heightEdit->setText(QStringLiteral("0"));
    m_paddingEdit->setText(QStringLiteral("0"));
    m_spacingEdit->setText(QStringLiteral("0"));
    m_rowsEdit->setText(QStringLiteral("2"));
    m_columnsEdit->setText(QStringLiteral("2"));
    m_colorEdit->setText(QStringLiteral("#ffffff"));
    fillLibraryList();
    // Has to be cleared before the call below, which would otherwise return without doing
    // anything.
    m_loading = false;
    refreshPreview();
}

TableEditorWindow::~TableEditorWindow() = default;

TableEditorWindow* TableEditorWindow::find(const MainWindow* mainWindow)
{
    if (!mainWindow || !mainWindow->mdiArea())
        return nullptr;
    // The editor is recognised by its type among the sub windows, so no pointer to it has to be
    // kept or cleared when it closes.
    for (QMdiSubWindow* window : mainWindow->mdiArea()->subWindowList()) {
        if (auto* editor = qobject_cast<TableEditorWindow*>(window->widget()))
            return editor;
    }
    return nullptr;
}

TableEditorWindow* TableEditorWindow::openFor(MainWindow* mainWindow, MailDocumentWindow* document,
                                              const QString& bodyColor)
{
    if (!mainWindow)
        return nullptr;
    QMdiArea* area = mainWindow->mdiArea();
    TableEditorWindow* editor = find(mainWindow);
    if (editor) {
        // An open editor is used again with its design intact; only the target document and the
        // body colour change.
        editor->setDocument(document, bodyColor);
    } else {
        editor = new TableEditorWindow(mainWindow, document, bodyColor);
        QMdiSubWindow* window = area->addSubWindow(editor);
        // Closing the sub window deletes it together with the editor inside it, after which find
        // returns null and the next call builds a new one.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowIcon(tableEditorIcon());
        // The editor is the context object of the connection, so the connection ends with it
        // although the area lives on. The signal also comes with a null window when no sub window
        // is active, hence the test.
        connect(area, &QMdiArea::subWindowActivated, editor, [editor](QMdiSubWindow* active) {
            if (active && active->widget() == editor)
                editor->onActivated();
        });
    }
    // Inside an MDI area the parent of the editor is its sub window, both for a new editor and for
    // one that was found.
    auto* window = qobject_cast<QMdiSubWindow*>(editor->parentWidget());
    window->showMaximized();
    area->setActiveSubWindow(window);
    // Called directly as well, since an editor that was already the active window may get no
    // activation signal. Showing the toolbar must not depend on that signal.
    editor->onActivated();
    return editor;
}

void TableEditorWindow::setDocument(MailDocumentWindow* document, const QString& bodyColor)
{
    // The design is the user's work: it stays when its document closes, and goes into the
    // document that opens the editor next.
    m_document = document;
    m_bodyColor = bodyColor;
}

void TableEditorWindow::buildControls()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 0, 6, 6);
    // This is a plain widget and not a QMainWindow, so the menu bar is placed by the layout.
    outer->setMenuBar(buildMenus());
    outer->addWidget(buildLibraryControls());

    m_preview = new QWebEngineView(this);
    m_preview->setObjectName(QStringLiteral("wbViewTable"));
    m_preview->setContextMenuPolicy(Qt::NoContextMenu);
    m_preview->setMinimumHeight(120);
    // The preview is the only row with a stretch factor, so it takes the spare height when the
    // window grows.
    outer->addWidget(m_preview, 1);

    auto* drawArea = new QWidget(this);
    drawArea->setObjectName(QStringLiteral("frmDrawTable"));
    auto* drawLayout = new QGridLayout(drawArea);
    drawLayout->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(drawArea);

    // General properties of the table.
    auto* tableFrame = new QGroupBox(drawArea);
    tableFrame->setObjectName(QStringLiteral("frmTableProperties"));
    auto* tableGrid = new QGridLayout(tableFrame);
    m_widthEdit = newField(tableFrame, "txtTableWidth", 50);
    m_heightEdit = newField(tableFrame, "txtTableHeight", 50);
    m_paddingEdit = newField(tableFrame, "txtCellPadding", 50);
    m_spacingEdit = newField(tableFrame, "txtCellSpacing", 50);
    m_borderEdit = newField(tableFrame, "txtSizeBorder", 50);
    m_colorEdit = newField(tableFrame, "txtBgColor", 90);
    m_tableAttributesEdit = newField(tableFrame, "txtPropertiesTable");
    auto* tableColorButton = new QToolButton(tableFrame);
    tableColorButton->setObjectName(QStringLiteral("cmdSelColor"));
    tableColorButton->setIcon(colorChoiceIcon());
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(m_colorEdit);
    colorRow->addWidget(tableColorButton);
    colorRow->addStretch();
    tableGrid->addWidget(newLabel(tableFrame, "lblTableWidth"), 0, 0);
    tableGrid->addWidget(m_widthEdit, 0, 1);
    tableGrid->addWidget(newLabel(tableFrame, "Label1", QStringLiteral("%")), 0, 2);
    tableGrid->addWidget(newLabel(tableFrame, "lblTableHeight"), 0, 3);
    tableGrid->addWidget(m_heightEdit, 0, 4);
    tableGrid->addWidget(newLabel(tableFrame, "Label2", QStringLiteral("%")), 0, 5);
    tableGrid->addWidget(newLabel(tableFrame, "lblCellPadding"), 1, 0);
    tableGrid->addWidget(m_paddingEdit, 1, 1);
    tableGrid->addWidget(newLabel(tableFrame, "lblCellSpacing"), 1, 3);
    tableGrid->addWidget(m_spacingEdit, 1, 4);
    tableGrid->addWidget(newLabel(tableFrame, "lblBorderSize"), 2, 0);
    tableGrid->addWidget(m_borderEdit, 2, 1);
    tableGrid->addWidget(newLabel(tableFrame, "lblBgColor"), 2, 3);
    tableGrid->addLayout(colorRow, 2, 4, 1, 2);
    tableGrid->addWidget(newLabel(tableFrame, "lblPropertiesTable"), 3, 0, 1, 6);
    tableGrid->addWidget(m_tableAttributesEdit, 4, 0, 1, 6);
    tableGrid->setColumnMinimumWidth(2, 14);
    // Row 5 is empty and takes the spare height, which keeps the fields together at the top of the
    // frame.
    tableGrid->setRowStretch(5, 1);
    drawLayout->addWidget(tableFrame, 0, 0);

    // Rows and columns.
    auto* elementFrame = new QGroupBox(drawArea);
    elementFrame->setObjectName(QStringLiteral("frmTableElement"));
    auto* elementGrid = new QGridLayout(elementFrame);
    m_rowsEdit = newField(elementFrame, "txtNRows", 50);
    m_columnsEdit = newField(elementFrame, "txtNCols", 50);
    m_rowAttributesEdit = newField(elementFrame, "txtPropertiesTR");
    m_cellAttributesEdit = newField(elementFrame, "txtPropertiesTD");
    elementGrid->addWidget(newLabel(elementFrame, "lblNRow"), 0, 0);
    elementGrid->addWidget(m_rowsEdit, 0, 1);
    elementGrid->addWidget(newLabel(elementFrame, "lblNCol"), 0, 2);
    elementGrid->addWidget(m_columnsEdit, 0, 3);
    elementGrid->addWidget(newLabel(elementFrame, "lblPropertiesTR"), 1, 0, 1, 4);
    elementGrid->addWidget(m_rowAttributesEdit, 2, 0, 1, 4);
    elementGrid->addWidget(newLabel(elementFrame, "lblPropertiesTD"), 3, 0, 1, 4);
    elementGrid->addWidget(m_cellAttributesEdit, 4, 0, 1, 4);
    elementGrid->setRowStretch(5, 1);
    drawLayout->addWidget(elementFrame, 1, 0);

    // The cells of one row or column, and what to give the selected ones.
    auto* detailsFrame = new QGroupBox(drawArea);
    detailsFrame->setObjectName(QStringLiteral("frmDetails"));
    auto* detailsGrid = new QGridLayout(detailsFrame);
    m_byRowOption = new QRadioButton(detailsFrame);
    m_byRowOption->setObjectName(QStringLiteral("optSelDetails0"));
    m_byRowOption->setChecked(true);
    m_byColumnOption = new QRadioButton(detailsFrame);
    m_byColumnOption->setObjectName(QStringLiteral("optSelDetails1"));
    m_lineCombo = new QComboBox(detailsFrame);
    m_lineCombo->setObjectName(QStringLiteral("cmbSel"));
    m_lineCombo->setMinimumWidth(70);
    m_cellList = new QTreeWidget(detailsFrame);
    m_cellList->setObjectName(QStringLiteral("lstSelDetails"));
    m_cellList->setRootIsDecorated(false);
    // Several cells can be marked at once, which merging needs; selectedEntries reports the marks
    // in list order.
    m_cellList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_cellList->setContextMenuPolicy(Qt::CustomContextMenu);
    // The order of the columns must stay that of the strings showChosenLine puts into an item:
    // cell name, state, colour, attributes.
    m_cellList->setHeaderLabels(
        {QString(), QStringLiteral("nState"), QStringLiteral("bgColor"), QStringLiteral("Properties")});
    m_cellList->header()->setStretchLastSection(true);
    m_cellList->setColumnWidth(0, 70);
    m_cellList->setColumnWidth(1, 60);
    m_cellList->setColumnWidth(2, 70);
    m_cellList->setMinimumHeight(90);
    m_cellColorEdit = newField(detailsFrame, "txtDetailsColor", 90);
    m_cellAttributesDetailEdit = newField(detailsFrame, "txtDetailsProperties");
    // Both texts end up inside a cell's stored text, so the boxes refuse what isStorableDetail
    // does not accept.
    for (QLineEdit* box : {m_cellColorEdit, m_cellAttributesDetailEdit})
        box->setValidator(new StorableTextValidator(tablecells::isStorableDetail, box));
    auto* cellColorButton = new QToolButton(detailsFrame);
    cellColorButton->setObjectName(QStringLiteral("cmdSelDetailsColor"));
    cellColorButton->setIcon(colorChoiceIcon());

    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(m_byRowOption);
    modeRow->addWidget(m_byColumnOption);
    modeRow->addStretch();
    auto* lineRow = new QHBoxLayout;
    lineRow->addWidget(newLabel(detailsFrame, "lblSelect"));
    lineRow->addWidget(m_lineCombo);
    lineRow->addStretch();
    auto* cellColorRow = new QHBoxLayout;
    cellColorRow->addWidget(m_cellColorEdit);
    cellColorRow->addWidget(cellColorButton);
    cellColorRow->addStretch();
    detailsGrid->addLayout(modeRow, 0, 0, 1, 2);
    detailsGrid->addLayout(lineRow, 1, 0, 1, 2);
    detailsGrid->addWidget(m_cellList, 2, 0, 1, 2);
    detailsGrid->addWidget(newLabel(detailsFrame, "lblDetailsBgColor"), 3, 0);
    detailsGrid->addLayout(cellColorRow, 3, 1);
    detailsGrid->addWidget(newLabel(detailsFrame, "lblDetailsProperties"), 4, 0);
    detailsGrid->addWidget(m_cellAttributesDetailEdit, 4, 1);
    detailsGrid->setRowStretch(2, 1);
    // Covers both grid rows, so the details stand beside the two groups on the left.
    drawLayout->addWidget(detailsFrame, 0, 1, 2, 1);
    drawLayout->setColumnStretch(0, 1);
    drawLayout->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    auto* insertButton = new QPushButton(this);
    insertButton->setObjectName(QStringLiteral("cmdInsertTable"));
    auto* copyButton = new QPushButton(this);
    copyButton->setObjectName(QStringLiteral("cmdCopy"));
    auto* closeButton = new QPushButton(this);
    closeButton->setObjectName(QStringLiteral("cmdClose"));
    buttons->addWidget(insertButton);
    buttons->addSpacing(12);
    buttons->addWidget(copyButton);
    buttons->addSpacing(12);
    buttons->addWidget(closeButton);
    buttons->addStretch();
    outer->addLayout(buttons);

    // The smallest size at which every control stays usable.
    setMinimumSize(675, 331);

    // Each box is paired with the rule it is checked by, so one handler serves all seven. A new
    // numeric box needs an entry here to be checked and to refresh the preview.
    const std::pair<QLineEdit*, Field> checkedFields[] = {
        {m_widthEdit, Field::Width},     {m_heightEdit, Field::Height},   {m_borderEdit, Field::Border},
        {m_paddingEdit, Field::Padding}, {m_spacingEdit, Field::Spacing}, {m_rowsEdit, Field::Rows},
        {m_columnsEdit, Field::Columns},
    };
    for (const auto& [box, field] : checkedFields) {
        // The init captures copy the pointer and the field out of the structured binding, so the
        // lambda does not refer to the local array after this method returns. textChanged also
        // fires on setText, which means values set by code are checked like typed ones.
        connect(box, &QLineEdit::textChanged, this,
                [this, box = box, field = field] { onNumericFieldChanged(field, box); });
    }
    // The colour has no check of its own; each change goes straight to the preview.
    connect(m_colorEdit, &QLineEdit::textChanged, this, [this] { refreshPreview(); });
    // Attribute texts take effect on Enter or, through eventFilter, when the box loses the focus.
    // A half-typed attribute therefore does not reach the preview on each key.
    for (QLineEdit* box : {m_tableAttributesEdit, m_rowAttributesEdit, m_cellAttributesEdit}) {
        connect(box, &QLineEdit::returnPressed, this, [this] { refreshPreview(); });
        box->installEventFilter(this);
    }
    // These two act on the cells selected in the list and not on the whole table, so they end in
    // applyCellDetails instead of a plain refresh.
    for (QLineEdit* box : {m_cellColorEdit, m_cellAttributesDetailEdit}) {
        connect(box, &QLineEdit::returnPressed, this, [this] { applyCellDetails(); });
        box->installEventFilter(this);
    }
    // Switching between rows and columns refills the line list and leaves no line chosen, because
    // a line number of one kind means nothing in the other.
    connect(m_byRowOption, &QRadioButton::clicked, this, [this] { fillSelectionList(); });
    connect(m_byColumnOption, &QRadioButton::clicked, this, [this] { fillSelectionList(); });
    // activated comes only from a choice by the user, so code that sets the index has to call
    // showChosenLine itself.
    connect(m_lineCombo, &QComboBox::activated, this, [this] { showChosenLine(); });
    connect(m_cellList, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The list is empty while no row or column is chosen, and then there is nothing for the
        // menu to work on.
        if (m_cellList->topLevelItemCount() > 0)
            m_cellMenu->popup(m_cellList->viewport()->mapToGlobal(at));
    });
    connect(tableColorButton, &QToolButton::clicked, this, [this] { chooseTableColor(); });
    connect(cellColorButton, &QToolButton::clicked, this, [this] { chooseCellColor(); });
    connect(insertButton, &QPushButton::clicked, this, [this] { insertTable(); });
    connect(copyButton, &QPushButton::clicked, this, [this] { copyTable(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { closeWindow(); });
}

QMenuBar* TableEditorWindow::buildMenus()
{
    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("mnuTableEditor"));
    // The main window already has a File menu and an "Insert table" entry: these keep names of
    // their own so that looking up either never finds the other.
    QMenu* file = bar->addMenu(QString());
    file->setObjectName(QStringLiteral("mnuTableFile"));
    QAction* insert = file->addAction(QString());
    insert->setObjectName(QStringLiteral("mnuInsertThisTable"));
    QAction* copy = file->addAction(QString());
    copy->setObjectName(QStringLiteral("mnuCopySetUp"));
    file->addSeparator();
    m_libraryMenu = file->addMenu(QString());
    m_libraryMenu->setObjectName(QStringLiteral("mnuLib"));
    QAction* importFile = m_libraryMenu->addAction(QString());
    importFile->setObjectName(QStringLiteral("mnuImportFile"));
    QAction* exportFile = m_libraryMenu->addAction(QString());
    exportFile->setObjectName(QStringLiteral("mnuExportFile"));
    connect(insert, &QAction::triggered, this, [this] { insertTable(); });
    connect(copy, &QAction::triggered, this, [this] { copyTable(); });
    connect(importFile, &QAction::triggered, this, [this] { importLayout(); });
    connect(exportFile, &QAction::triggered, this, [this] { exportLayout(); });

    QMenu* setUp = bar->addMenu(QString());
    setUp->setObjectName(QStringLiteral("mnuSetUp"));
    QMenu* tablePosition = setUp->addMenu(QString());
    // The table and the text each get a horizontal and a vertical group of their own, so the four
    // choices do not affect one another.
    tablePosition->setObjectName(QStringLiteral("mnuSetUpAlignTable"));
    m_tableHorizontalGroup = addAlignmentEntries(tablePosition, "mnuHAlignTable");
    tablePosition->addSeparator();
    m_tableVerticalGroup = addAlignmentEntries(tablePosition, "mnuVAlignTable");
    QMenu* textAlign = setUp->addMenu(QString());
    textAlign->setObjectName(QStringLiteral("mnuSetUpAlignText"));
    m_textHorizontalGroup = addAlignmentEntries(textAlign, "mnuHAlignText");
    textAlign->addSeparator();
    m_textVerticalGroup = addAlignmentEntries(textAlign, "mnuVAlignText");
    // triggered is emitted for a choice by the user and not for setChecked, so setAlignment can
    // check an entry without being called again from here.
    connect(m_tableHorizontalGroup, &QActionGroup::triggered, this,
            [this](QAction* a) { setTableHorizontalAlignment(a->data().toInt()); });
    connect(m_tableVerticalGroup, &QActionGroup::triggered, this,
            [this](QAction* a) { setTableVerticalAlignment(a->data().toInt()); });
    connect(m_textHorizontalGroup, &QActionGroup::triggered, this,
            [this](QAction* a) { setTextHorizontalAlignment(a->data().toInt()); });
    connect(m_textVerticalGroup, &QActionGroup::triggered, this,
            [this](QAction* a) { setTextVerticalAlignment(a->data().toInt()); });

    // This menu is not part of the bar; the cell list opens it on a right click.
    m_cellMenu = new QMenu(this);
    m_cellMenu->setObjectName(QStringLiteral("mnuRightClickInLst"));
    QAction* merge = m_cellMenu->addAction(QString());
    merge->setObjectName(QStringLiteral("mnuMerge"));
    QAction* restore = m_cellMenu->addAction(QString());
    restore->setObjectName(QStringLiteral("mnuRestore"));
    m_cellMenu->addSeparator();
    QAction* selectAll = m_cellMenu->addAction(QString());
    selectAll->setObjectName(QStringLiteral("mnuSelAllCells"));
    connect(merge, &QAction::triggered, this, [this] { mergeCells(); });
    connect(restore, &QAction::triggered, this, [this] { dissociateCells(); });
    connect(selectAll, &QAction::triggered, this, [this] { selectAllCells(); });
    return bar;
}

void TableEditorWindow::retranslateUi()
{
    using T = TextBinding::Target;
    // The names are object names given in the build methods, so renaming a control there means
    // changing it here too. Some text ids serve two controls: 334 labels both colour boxes, and
    // 325 to 330 name the entries of the table menu as well as those of the text menu.
    applyTexts(this, {
                         {nullptr, 446, T::WindowTitle},
                         {"lblBgColor", 334},
                         {"lblBorderSize", 335},
                         {"lblCellPadding", 336},
                         {"lblCellSpacing", 337},
                         {"lblDetailsBgColor", 334},
                         {"lblDetailsProperties", 338},
                         {"lblNCol", 340},
                         {"lblNRow", 339},
                         {"lblPropertiesTable", 341},
                         {"lblPropertiesTD", 343},
                         {"lblPropertiesTR", 342},
                         {"lblSelect", 344},
                         {"lblTableHeight", 348},
                         {"lblTableWidth", 347},
                         {"cmdClose", 103},
                         {"cmdCopy", 351},
                         {"cmdInsertTable", 352},
                         {"frmTableProperties", 331},
                         {"frmTableElement", 332},
                         {"frmDetails", 333},
                         {"mnuTableFile", 101},
                         {"mnuInsertThisTable", 352},
                         {"mnuCopySetUp", 351},
                         {"mnuMerge", 353},
                         {"mnuRestore", 354},
                         {"mnuSelAllCells", 355},
                         {"mnuHAlignTable0", 325},
                         {"mnuHAlignTable1", 326},
                         {"mnuHAlignTable2", 327},
                         {"mnuVAlignTable0", 328},
                         {"mnuVAlignTable1", 329},
                         {"mnuVAlignTable2", 330},
                         {"mnuHAlignText0", 325},
                         {"mnuHAlignText1", 326},
                         {"mnuHAlignText2", 327},
                         {"mnuVAlignText0", 328},
                         {"mnuVAlignText1", 329},
                         {"mnuVAlignText2", 330},
                         {"mnuSetUp", 119},
                         {"mnuSetUpAlignTable", 345},
                         {"mnuSetUpAlignText", 349},
                         {"optSelDetails0", 356},
                         {"optSelDetails1", 357},
                     });
    retranslateLibrary();
}

void TableEditorWindow::onNumericFieldChanged(Field field, QLineEdit* box)
{
    // A text that passes gives no refusal and goes straight to the refresh. Otherwise the user is
    // told, if there is a message, and the box gets the text the check supplies.
    if (const std::optional<tablefields::Refusal> refusal = tablefields::check(field, box->text())) {
        switch (refusal->message) {
        case tablefields::Refusal::Message::NotANumber:
            Prompter::tell(QStringLiteral("Not a number"), Prompter::Icon::None);
            break;
        case tablefields::Refusal::Message::NotAvailable:
            Prompter::tell(loadText(375), Prompter::Icon::Exclamation);
            break;
        // Resets the box without telling the user.
        case tablefields::Refusal::Message::None:
            break;
        }
        // Checked again, and the preview rebuilt, by the change this makes.
        box->setText(refusal->resetText);
    }
    // Does nothing while m_loading is set, so a layout being loaded is checked field by field but
    // drawn only once at the end.
    refreshPreview();
}

// Copies the text boxes as they are, without converting numbers. The name, the cells and the four
// alignments are not touched, because they have no text box and live in m_layout alone.
void TableEditorWindow::readFields(TableLayout& layout) const
{
    layout.rows = m_rowsEdit->text();
    layout.columns = m_columnsEdit->text();
    layout.width = m_widthEdit->text();
    layout.height = m_heightEdit->text();
    layout.cellSpacing = m_spacingEdit->text();
    layout.cellPadding = m_paddingEdit->text();
    layout.border = m_borderEdit->text();
    layout.backgroundColor = m_colorEdit->text();
    layout.tableAttributes = m_tableAttributesEdit->text();
    layout.rowAttributes = m_rowAttributesEdit->text();
    layout.cellAttributes = m_cellAttributesEdit->text();
}

TableLayout TableEditorWindow::tableLayout() const
{
    // Starts from m_layout for the cells and alignments and lays the current box texts over it.
    // Attributes typed but not yet confirmed with Enter are thus included, and m_layout itself
    // stays unchanged.
    TableLayout layout = m_layout;
    readFields(layout);
    return layout;
}

void TableEditorWindow::setTableLayout(const TableLayout& layout)
{
    // Each setText below emits textChanged. Without this flag the first one would refresh from a
    // mixture of new and old fields.
    m_loading = true;
    m_layout.name = layout.name;
    // A grid of another size (a damaged entry) is cut or padded to the editor's grid.
    m_layout.cells = layout.cells;
    // Comes before any refresh, since the preview and the cell list read cells from this grid.
    tablehtml::ensureFullGrid(m_layout);
    // Only the boxes are set here; the matching fields of m_layout follow when the refresh at the
    // end reads the boxes. The numeric ones pass through their usual checks on the way, so a value
    // that is refused is replaced.
    m_borderEdit->setText(layout.border);
    m_widthEdit->setText(layout.width);
    m_heightEdit->setText(layout.height);
    m_paddingEdit->setText(layout.cellPadding);
    m_spacingEdit->setText(layout.cellSpacing);
    m_rowsEdit->setText(layout.rows);
    m_columnsEdit->setText(layout.columns);
    m_colorEdit->setText(layout.backgroundColor);
    m_tableAttributesEdit->setText(layout.tableAttributes);
    m_rowAttributesEdit->setText(layout.rowAttributes);
    m_cellAttributesEdit->setText(layout.cellAttributes);
    // An alignment outside the three entries of its menu counts as the first entry.
    const auto entry = [](int index) { return index >= 0 && index <= 2 ? index : 0; };
    // An index of 5 or -1 becomes 0 here. Passed on unchanged it would be ignored by setAlignment,
    // and the alignment of the previous layout would stay in force.
    setAlignment(m_tableHorizontalGroup, m_layout.tableHorizontal, entry(layout.tableHorizontal));
    setAlignment(m_tableVerticalGroup, m_layout.tableVertical, entry(layout.tableVertical));
    setAlignment(m_textHorizontalGroup, m_layout.textHorizontal, entry(layout.textHorizontal));
    setAlignment(m_textVerticalGroup, m_layout.textVertical, entry(layout.textVertical));
    m_loading = false;
    // The one refresh for the whole layout; it also moves the box texts into m_layout and refills
    // the lists.
    refreshPreview();
}

// The target is one of the four alignment fields of m_layout, passed by reference so that the menu
// entry and the stored value change together. An index outside 0 to 2 changes neither.
void TableEditorWindow::setAlignment(QActionGroup* group, int& target, int index)
{
    if (index < 0 || index > 2)
        return;
    // The group is exclusive, so checking one entry unchecks the other two.
    group->actions().at(index)->setChecked(true);
    target = index;
    refreshPreview();
}

void TableEditorWindow::setTableHorizontalAlignment(int index)
{
    setAlignment(m_tableHorizontalGroup, m_layout.tableHorizontal, index);
}

void TableEditorWindow::setTableVerticalAlignment(int index)
{
    setAlignment(m_tableVerticalGroup, m_layout.tableVertical, index);
}

void TableEditorWindow::setTextHorizontalAlignment(int index)
{
    setAlignment(m_textHorizontalGroup, m_layout.textHorizontal, index);
}

void TableEditorWindow::setTextVerticalAlignment(int index)
{
    setAlignment(m_textVerticalGroup, m_layout.textVertical, index);
}

void TableEditorWindow::runToolbarCommand(const QString& key)
{
    bool isIndex = false;
    // Only the last character is read as the index: "cmdTableHAlign2" gives 2 and checks the third
    // horizontal entry for the table. A key that does not end in a digit is ignored.
    const int index = key.right(1).toInt(&isIndex);
    if (!isIndex)
        return;
    // The prefix selects the alignment. An unknown prefix does nothing, and a digit above 2, as in
    // "cmdTextVAlign7", is turned away by setAlignment.
    if (key.startsWith(QLatin1String("cmdTableVAlign")))
        setTableVerticalAlignment(index);
    else if (key.startsWith(QLatin1String("cmdTableHAlign")))
        setTableHorizontalAlignment(index);
    else if (key.startsWith(QLatin1String("cmdTextVAlign")))
        setTextVerticalAlignment(index);
    else if (key.startsWith(QLatin1String("cmdTextHAlign")))
        setTextHorizontalAlignment(index);
}

QString TableEditorWindow::tableHtml() const
{
    // Built from tableLayout and not from m_layout, so the markup holds what the boxes show at
    // this moment.
    return tablehtml::tableHtml(tableLayout());
}

// The central step after any change. The boxes are read first because they give the numbers of
// rows and columns, then empty cells are filled, and only then is the markup made. The lists come
// last, as they show the cells of the updated m_layout.
void TableEditorWindow::refreshPreview()
{
    if (m_loading)
        return;
    readFields(m_layout);
    tablehtml::fillEmptyCells(m_layout);
    showPreviewPage(tablehtml::previewPage(tablehtml::tableHtml(m_layout), m_bodyColor));
    // Rebuilds the line list without a choice, so the cell list is empty afterwards. Code that
    // wants to keep the chosen line must remember it before the refresh, as afterCellCommand's
    // callers do.
    fillSelectionList();
}

void TableEditorWindow::showPreviewPage(const QString& page)
{
    // The path is the same each time, so every preview replaces the one before it.
    if (writeTextFile(m_previewPath, page)) {
        m_preview->load(QUrl::fromLocalFile(m_previewPath));
        return;
    }
    // Without a writable temporary folder the view is given the page itself.
    m_preview->setHtml(page);
}

tablecells::Line TableEditorWindow::selectionLine() const
{
    return m_byColumnOption->isChecked() ? tablecells::Line::Column : tablecells::Line::Row;
}

int TableEditorWindow::chosenLine() const
{
    // Counts from 0 and is -1 when no line is chosen. The functions that work on cells count lines
    // from 1, hence the chosen + 1 in the callers.
    return m_lineCombo->currentIndex();
}

QList<bool> TableEditorWindow::selectedEntries() const
{
    // One value for each list entry, selected or not, in list order: with the second of three
    // cells marked the result is false, true, false. Position i belongs to entry i + 1 of the
    // line.
    QList<bool> selected;
    for (int i = 0; i < m_cellList->topLevelItemCount(); ++i)
        selected.append(m_cellList->topLevelItem(i)->isSelected());
    return selected;
}

void TableEditorWindow::fillSelectionList()
{
    {
        // Keeps the combo box silent while it is emptied and refilled. The inner block ends the
        // silence before the cell list is updated.
        const QSignalBlocker block(m_lineCombo);
        m_lineCombo->clear();
        // For a table of 2 rows and 3 columns this lists 1 and 2 in row mode, and the labels of
        // three columns in column mode.
        if (selectionLine() == tablecells::Line::Row) {
            for (int r = 1; r <= tablehtml::rowCount(m_layout); ++r)
                m_lineCombo->addItem(QString::number(r));
        } else {
            for (int c = 1; c <= tablehtml::columnCount(m_layout); ++c)
                m_lineCombo->addItem(tablehtml::columnLabel(c));
        }
        // A combo box selects its first item by itself when it is filled; this takes that choice
        // back, so that no line counts as chosen until the user picks one.
        m_lineCombo->setCurrentIndex(-1);
    }
    showChosenLine();
}

void TableEditorWindow::showChosenLine()
{
    // Cleared before the test below, so that without a chosen line the list stays empty.
    m_cellList->clear();
    const int chosen = chosenLine();
    if (chosen < 0)
        return;
    const tablecells::Line line = selectionLine();
    const int lineNumber = chosen + 1;
    // A row has one entry for each column and a column one for each row: in a table of 2 rows and
    // 3 columns, row 2 lists three cells and column 2 lists two.
    const int entries =
        line == tablecells::Line::Row ? tablehtml::columnCount(m_layout) : tablehtml::rowCount(m_layout);
    for (int entry = 1; entry <= entries; ++entry) {
        // Turns the line and the position within it into the row and column of the grid, so the
        // rest of the loop is the same for both modes.
        const int r = tablecells::entryRow(line, lineNumber, entry);
        const int c = tablecells::entryColumn(line, lineNumber, entry);
        const tablehtml::CellParts parts = tablehtml::splitCell(tablehtml::cellText(m_layout, r, c));
        // Constructing the item with the list as its parent appends it, and the list owns it from
        // then on. The state, colour and attributes are the parts of the one text stored for the
        // cell.
        auto* item = new QTreeWidgetItem(
            m_cellList, {tablehtml::cellName(r, c), parts.state, parts.color, parts.attributes});
        item->setIcon(0, cellStateIcon(tablecells::statePicture(parts.state)));
    }
}

// The chosen line is passed in because the refresh resets the combo box. The line is shown again
// afterwards, but which cells were selected in it is not restored.
void TableEditorWindow::afterCellCommand(int chosen)
{
    refreshPreview();
    // Skips -1, meaning no line was chosen, and an index beyond the refilled list. With two rows,
    // 1 chooses the second row again, while 2 would leave the list without a choice.
    if (chosen >= 0 && chosen < m_lineCombo->count()) {
        m_lineCombo->setCurrentIndex(chosen);
        // Needed because setCurrentIndex does not emit activated.
        showChosenLine();
    }
}

void TableEditorWindow::mergeCells()
{
    // Read before the command, as the refresh that follows clears it. Without a chosen line
    // nothing is merged and only the refresh takes place.
    const int chosen = chosenLine();
    if (chosen >= 0)
        tablecells::mergeSelected(m_layout, selectionLine(), chosen + 1, selectedEntries());
    afterCellCommand(chosen);
}

void TableEditorWindow::dissociateCells()
{
    // Follows the same order as mergeCells: remember the line, change the cells in m_layout, then
    // refresh and show the line again.
    const int chosen = chosenLine();
    if (chosen >= 0)
        tablecells::dissociateSelected(m_layout, selectionLine(), chosen + 1, selectedEntries());
    afterCellCommand(chosen);
}

void TableEditorWindow::selectAllCells()
{
    // Changes only the marks in the list; the cells themselves change with the next command
    // applied to them.
    m_cellList->selectAll();
}

void TableEditorWindow::applyCellDetails()
{
    const int chosen = chosenLine();
    // The details need a chosen line to go to. Without one the texts stay in their boxes and no
    // cell is changed.
    if (chosen >= 0) {
        tablecells::applyDetails(m_layout, selectionLine(), chosen + 1, selectedEntries(),
                                 m_cellColorEdit->text(), m_cellAttributesDetailEdit->text());
    }
    afterCellCommand(chosen);
}

void TableEditorWindow::chooseTableColor()
{
    // Setting the text emits textChanged, which refreshes the preview. A picker left without a
    // colour changes nothing.
    if (const std::optional<PickedColor> color = pickColor(this, QStringLiteral("HexaColor")))
        m_colorEdit->setText(color->code);
}

void TableEditorWindow::chooseCellColor()
{
    if (const std::optional<PickedColor> color = pickColor(this, QStringLiteral("HexaColor"))) {
        m_cellColorEdit->setText(color->code);
        // The cell colour box has no handler for textChanged, so a picked colour must be applied
        // here. This also applies the text in the attributes box, since both go to the selected
        // cells together.
        applyCellDetails();
    }
}

void TableEditorWindow::insertTable()
{
    if (!m_document) {
        // The table stays designed, ready for the next document that opens the editor.
        const QString command = text::withoutAccessKey(loadText(119)) + QStringLiteral(" > Styles > ") +
                                text::withoutAccessKey(loadText(406));
        Prompter::tell(QStringLiteral("The document this table was designed for has been closed.\r\n"
                                      "Open the table editor again from the document that is to receive "
                                      "the table (%1).")
                           .arg(command),
                       Prompter::Icon::Exclamation);
        return;
    }
    // The markup replaces the body's current selection. The window closes only after this; on the
    // path above, where there is no document, it stays open with the design.
    m_document->replaceBodySelection(tableHtml());
    closeWindow();
}

void TableEditorWindow::copyTable()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Built before the clipboard is emptied, from the same layout that insertTable uses. No
    // document is needed for copying.
    const QString table = tableHtml();
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(table);
    // Override cursors are stacked, so each one set must be taken off again; an early return added
    // above would leave the wait cursor showing.
    QApplication::restoreOverrideCursor();
}

void TableEditorWindow::onActivated()
{
    // Shows the table toolbar in the main window; closeEvent brings the main one back.
    if (m_main)
        m_main->showTableToolbar();
}

void TableEditorWindow::closeWindow()
{
    // The sub window is the one that carries WA_DeleteOnClose in openFor, so it is closed in place
    // of the editor when there is one. An editor standing on its own closes itself.
    if (auto* window = qobject_cast<QMdiSubWindow*>(parentWidget()))
        window->close();
    else
        close();
}

bool TableEditorWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving a box counts like pressing Enter in it. The filter is installed in buildControls on
    // these five boxes only.
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_cellColorEdit || watched == m_cellAttributesDetailEdit) {
            // An empty box is passed over, so moving the focus through the detail boxes does not
            // rewrite the selected cells. To apply an empty text the user has to press Enter.
            if (!static_cast<QLineEdit*>(watched)->text().isEmpty())
                applyCellDetails();
        } else if (watched == m_tableAttributesEdit || watched == m_rowAttributesEdit ||
                   watched == m_cellAttributesEdit) {
            // Also runs when the text is empty, because clearing the attributes is a change the
            // preview has to show.
            refreshPreview();
        }
    }
    // The event is passed on and not consumed, so the box still does its own work on losing the
    // focus.
    return QWidget::eventFilter(watched, event);
}

void TableEditorWindow::closeEvent(QCloseEvent* event)
{
    // Runs however the window is closed, by the button, after an insertion or from the frame, so
    // the toolbar is switched back in one place.
    if (m_main)
        m_main->showMainToolbar();
    event->accept();
}

} // namespace lw
