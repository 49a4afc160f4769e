/*
 * Lets the user narrow a document's recipients with a list of rows, which are comparisons and the
 * links between them. Opening copies the document's data source, loads the fields of its table and
 * then turns the stored condition into rows. From there m_rows is the state that counts: edits
 * change it and showRows rebuilds the visible list from it, while a click on a row goes the other
 * way and fills the controls. Apply turns the rows into SQL, checks that against the database,
 * hands it to the document with the stored form and closes; Close hands nothing over.
 */
#include "recipients/ConditionEditor.h"

#include "common/NamedWidget.h"
#include "common/Prompter.h"
#include "common/TextLoader.h"
#include "common/WaitCursor.h"
#include "database/JetConnection.h"
#include "database/JetSql.h"
#include "document/MailDocument.h"
#include "recipients/ConditionForms.h"
#include "recipients/ConditionListRules.h"
#include "recipients/ConditionTables.h"
#include "recipients/ConditionValueCheck.h"
#include "recipients/KeyWordCompletion.h"
#include "recipients/RecipientsDatabaseTest.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace lw {
namespace {

// Becomes null by itself when the editor is deleted, so nothing here resets it and the next
// showFor builds a fresh editor.
QPointer<ConditionEditor> g_instance;

// Keyword indexes of the menu entries (the keyword table's order).
constexpr int kKeyWordNull = 0;
// putKeyWord looks these positions up in condition::keyWordTable(), so reordering that table
// without changing them would make a menu entry write another word.
constexpr int kKeyWordTrue = 1;
constexpr int kKeyWordFalse = 3;
constexpr int kKeyWordYes = 5;
constexpr int kKeyWordNo = 7;

const QColor kLinkColour(0, 0, 255);

} // namespace

ConditionEditor* ConditionEditor::showFor(MailDocument* document, QWidget* parent)
{
    if (!document || document->dataSource().isEmpty())
        return nullptr;
    // An open editor keeps the document it was opened for; the arguments of this call are not
    // looked at.
    if (ConditionEditor* open = g_instance) {
        open->raise();
        open->activateWindow();
        return open;
    }
    auto* editor = new ConditionEditor(parent);
    g_instance = editor;
    editor->m_document = document;
    const MailDocument::DataSource source = document->dataSource();
    // load() opens the database by this path and table name, so they must be filled in before it
    // runs.
    editor->m_databasePath = source.databasePath;
    editor->m_tableName = source.table;
    editor->m_emailField = source.emailField;
    // The fields and operator choices are in place before the stored rows come in.
    editor->load();
    const QString stored = document->condition().stored;
    if (!stored.isEmpty())
        editor->readStoredCondition(stored);
    // Qt applies a change of modality only to a hidden window, so this has to come before show().
    editor->setWindowModality(Qt::ApplicationModal);
    editor->show();
    editor->raise();
    editor->activateWindow();
    return editor;
}

ConditionEditor* ConditionEditor::current()
{
    return g_instance;
}

ConditionEditor::ConditionEditor(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSQLQuery"));
    // Closing also frees the editor. A pointer from showFor or current() must therefore not be
    // kept past that without a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls();
    buildKeyWordMenus();
}

ConditionEditor::~ConditionEditor() = default;

void ConditionEditor::buildControls()
{
    auto* root = new QHBoxLayout(this);

    // The names given to the controls here come back in retranslateUi's table, so a renamed
    // control must be renamed there as well.
    m_fieldList = named(new QTreeWidget(this), "lvwField");
    m_fieldList->setColumnCount(3);
    m_fieldList->setHeaderHidden(true);
    m_fieldList->setRootIsDecorated(false);
    // The hidden column carries the numeric field type next to its readable name; selectField
    // reads it back from there.
    m_fieldList->setColumnHidden(kFieldTypeCode, true);
    m_fieldList->setSelectionMode(QAbstractItemView::SingleSelection);
    // With the last section no longer stretching, the name column takes the spare width and the
    // type name only what its text needs.
    m_fieldList->header()->setStretchLastSection(false);
    m_fieldList->header()->setSectionResizeMode(kFieldName, QHeaderView::Stretch);
    m_fieldList->header()->setSectionResizeMode(kFieldTypeName, QHeaderView::ResizeToContents);
    m_fieldList->setMinimumWidth(220);
    root->addWidget(m_fieldList, 2);

    auto* right = new QVBoxLayout;
    auto* editors = new QHBoxLayout;

    m_rowGroup = named(new QGroupBox(this), "frmCondition");
    auto* condition = new QGridLayout(m_rowGroup);
    m_operatorLabel = named(new QLabel(m_rowGroup), "lblMathOperator");
    m_operatorCombo = named(new QComboBox(m_rowGroup), "cmbMathOperator");
    m_valueLabel = named(new QLabel(m_rowGroup), "lblValue");
    m_valueEdit = named(new QLineEdit(m_rowGroup), "txtValue");
    m_keyWordButton = named(new QToolButton(m_rowGroup), "cmdStdValue");
    m_keyWordButton->setText(QStringLiteral("v"));
    condition->addWidget(m_operatorLabel, 0, 0);
    condition->addWidget(m_operatorCombo, 0, 1, 1, 2);
    condition->addWidget(m_valueLabel, 1, 0);
    condition->addWidget(m_valueEdit, 1, 1);
    condition->addWidget(m_keyWordButton, 1, 2);
    condition->setColumnStretch(1, 1);
    editors->addWidget(m_rowGroup, 3);

    m_linkGroup = named(new QGroupBox(this), "frmLogicalLink");
    auto* link = new QVBoxLayout(m_linkGroup);
    m_linkLabel = named(new QLabel(m_linkGroup), "lblLogicalOperator");
    m_linkCombo = named(new QComboBox(m_linkGroup), "cmbLogicalOperator");
    link->addWidget(m_linkLabel);
    link->addWidget(m_linkCombo);
    link->addStretch();
    editors->addWidget(m_linkGroup, 2);
    right->addLayout(editors);

    auto* rows = new QHBoxLayout;
    auto* rowButtons = new QVBoxLayout;
    // The buttons stand in the column in the order of the calls below. They show only a picture,
    // so their meaning comes from the tooltips set in retranslateUi.
    const auto pictureButton = [this, rowButtons](const char* name, QStyle::StandardPixmap icon) {
        auto* button = named(new QToolButton(this), name);
        button->setIcon(style()->standardIcon(icon));
        button->setIconSize(QSize(20, 20));
        rowButtons->addWidget(button);
        return button;
    };
    m_insertButton = pictureButton("cmdIns", QStyle::SP_ArrowDown);
    m_changeButton = pictureButton("cmdEdit", QStyle::SP_FileDialogContentsView);
    m_removeButton = pictureButton("cmdRemove", QStyle::SP_DialogCancelButton);
    m_clearButton = pictureButton("cmdClear", QStyle::SP_TrashIcon);
    rowButtons->addStretch();
    rows->addLayout(rowButtons);

    m_rowList = named(new QTreeWidget(this), "lvwCondition");
    // One column for each RowColumn value. The loop below hides columns 1 to 5, which leaves only
    // the condition's text in sight.
    m_rowList->setColumnCount(6);
    m_rowList->setHeaderHidden(true);
    m_rowList->setRootIsDecorated(false);
    m_rowList->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int column = kRowIsLogicalOperator; column <= kRowType; ++column)
        m_rowList->setColumnHidden(column, true);
    rows->addWidget(m_rowList, 1);
    right->addLayout(rows, 1);

    auto* bottom = new QHBoxLayout;
    m_testButton = named(new QPushButton(this), "cmdTestQuery");
    m_applyButton = named(new QPushButton(this), "cmdApply");
    m_closeButton = named(new QPushButton(this), "cmdClose");
    // Without this, Enter in the value box would press one of these buttons, because a dialog
    // makes an auto-default button its default one.
    for (QPushButton* button : {m_testButton, m_applyButton, m_closeButton})
        button->setAutoDefault(false);
    bottom->addWidget(m_testButton);
    bottom->addStretch();
    bottom->addWidget(m_applyButton);
    bottom->addWidget(m_closeButton);
    right->addLayout(bottom);
    root->addLayout(right, 5);
    resize(720, 400);

    // Needed beside currentItemChanged: a click on the field that is already current changes no
    // current item, yet should still reset the operator and empty the value box.
    connect(m_fieldList, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { onFieldClicked(item); });
    // Moving through the list with the keyboard chooses a field as a click does.
    connect(m_fieldList, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { onFieldClicked(item); });
    connect(m_rowList, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { onRowClicked(item); });
    connect(m_rowList, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { onRowClicked(item); });
    // Both controls report key releases through eventFilter: the value box to complete keywords,
    // the row list to remove a row.
    m_valueEdit->installEventFilter(this);
    m_rowList->installEventFilter(this);
    connect(m_keyWordButton, &QToolButton::clicked, this, [this] { showKeyWordMenu(); });
    connect(m_insertButton, &QToolButton::clicked, this, [this] { insertRow(); });
    connect(m_changeButton, &QToolButton::clicked, this, [this] { changeRow(); });
    connect(m_removeButton, &QToolButton::clicked, this, [this] { removeRow(); });
    connect(m_clearButton, &QToolButton::clicked, this, [this] { clearRows(); });
    connect(m_testButton, &QPushButton::clicked, this, [this] { testCondition(); });
    connect(m_applyButton, &QPushButton::clicked, this, [this] { apply(); });
    connect(m_closeButton, &QPushButton::clicked, this, [this] { closeWindow(); });
}

void ConditionEditor::buildKeyWordMenus()
{
    m_booleanKeyWordMenu = named(new QMenu(this), "mnuBooleanKeyword");
    // Entries start with an empty text, which retranslateUi fills in by object name. The index -1
    // marks the separator, which gets no handler.
    const QList<QPair<const char*, int>> entries = {
        {"mnuBooleanTF1", kKeyWordTrue}, {"mnuBooleanTF3", kKeyWordFalse}, {"mnuSep", -1},
        {"mnuBooleanYN5", kKeyWordYes},  {"mnuBooleanYN7", kKeyWordNo},
    };
    for (const auto& [name, keyWord] : entries) {
        QAction* entry =
            keyWord < 0 ? m_booleanKeyWordMenu->addSeparator() : m_booleanKeyWordMenu->addAction(QString());
        entry->setObjectName(QString::fromLatin1(name));
        if (keyWord >= 0)
            connect(entry, &QAction::triggered, this, [this, keyWord] { putKeyWord(keyWord); });
    }

    m_keyWordMenu = named(new QMenu(this), "mnuNotBooleanKeyword");
    // This text is set here for good, as retranslateUi's table has no entry for it.
    QAction* null = m_keyWordMenu->addAction(QStringLiteral("Null"));
    null->setObjectName(QStringLiteral("mnuKeyWordNull"));
    connect(null, &QAction::triggered, this, [this] { putKeyWord(kKeyWordNull); });
}

void ConditionEditor::load()
{
    // readStoredCondition calls load() too, so a second call must not read the database and fill
    // the lists again.
    if (m_loaded)
        return;
    m_loaded = true;
    m_locale = QLocale();
    {
        const WaitCursor wait;
        retranslateUi();
        // No field is chosen yet, so this fills the operators for the initial type 0. They stay
        // that way when no field can be loaded; otherwise selectField replaces them with those of
        // the first field.
        fillOperatorLists();
    }
    loadFields();
}

void ConditionEditor::retranslateUi()
{
    using T = TextBinding::Target;
    applyTexts(this, {
                         {nullptr, 409, T::WindowTitle},
                         {"frmCondition", 410},
                         {"frmLogicalLink", 411},
                         {"cmdApply", 185},
                         {"cmdClose", 415},
                         {"cmdTestQuery", 416},
                         {"cmdIns", 236, T::ToolTip, true},
                         {"cmdEdit", 417, T::ToolTip},
                         {"cmdClear", 419, T::ToolTip},
                         {"cmdRemove", 418, T::ToolTip},
                         {"lblLogicalOperator", 414},
                         {"lblMathOperator", 412},
                         {"lblValue", 413},
                         {"mnuBooleanTF1", 436},
                         {"mnuBooleanTF3", 437},
                         {"mnuBooleanYN5", 438},
                         {"mnuBooleanYN7", 439},
                     });
}

void ConditionEditor::loadFields()
{
    // Gets its text from a failed open, or below when the database opens but yields no fields.
    // Either way the field list ends up empty, and that is what triggers the message.
    QString error;
    QList<JetField> fields;
    {
        // The inner block ends the wait cursor before the message at the end appears, so the user
        // does not answer it under a busy pointer.
        const WaitCursor wait;
        m_fieldList->clear();
        if (const auto db = JetConnection::open(m_databasePath, &error)) {
            // A table first, else a saved query of that name.
            fields = db->fields(m_tableName);
            if (fields.isEmpty())
                error = QStringLiteral("The database \"%1\" has no table or query \"%2\" that can be read.")
                            .arg(m_databasePath, m_tableName);
        }
        for (const JetField& field : fields) {
            auto* item = new QTreeWidgetItem(m_fieldList);
            item->setText(kFieldName, field.name);
            item->setText(kFieldTypeName, condition::fieldTypeName(field.type));
            item->setText(kFieldTypeCode, QString::number(field.type));
        }
        // Keeps the value box as it is, since no user chose this field. An empty list gives a null
        // item and leaves the type unchanged.
        if (QTreeWidgetItem* first = m_fieldList->topLevelItem(0))
            selectField(first, false);
    }
    // A source moved or changed since it was chosen: the editor stays usable, so that the
    // condition can still be removed from the document.
    if (fields.isEmpty())
        Prompter::tell(error, Prompter::Icon::Critical, text::loadText(390));
}

void ConditionEditor::fillOperatorLists()
{
    m_operatorCombo->clear();
    const int count = condition::operatorChoiceCount(m_fieldType);
    // The operator's position in the box is also what a row stores, and its caption is the text
    // with that offset: position 2 shows text 432.
    for (int position = 0; position < count; ++position)
        m_operatorCombo->addItem(text::loadText(430 + position));
    // Qt selects the first entry put into an empty box. Going back to -1 makes the user choose an
    // operator, and comparisonFromControls refuses to build a row until that is done.
    m_operatorCombo->setCurrentIndex(-1);
    m_linkCombo->clear();
    m_linkCombo->addItems({text::loadText(434), text::loadText(435)});
    m_linkCombo->setCurrentIndex(-1);
}

// Besides making the field current, this refills the operator box for its type, which drops the
// choices made in both the operator and the link box. Callers that want to show an operator must
// set it afterwards.
void ConditionEditor::selectField(QTreeWidgetItem* item, bool emptyControls)
{
    // Without the flag, the selection signal would run onFieldClicked, which empties the value
    // box. onRowClicked has just put the row's value there when it calls this.
    m_quiet = true;
    m_fieldList->setCurrentItem(item);
    m_quiet = false;
    m_fieldType = qint16(item->text(kFieldTypeCode).toInt());
    fillOperatorLists();
    if (emptyControls)
        m_valueEdit->clear();
}

// The item is null when the list loses its current item, as the same handler serves
// currentItemChanged.
void ConditionEditor::onFieldClicked(QTreeWidgetItem* item)
{
    if (m_quiet || !item)
        return;
    selectField(item, true);
}

// Writes keptValue only on success. A refused value empties the box and a refused operator is
// deselected, so the same input cannot simply be sent again.
bool ConditionEditor::validateValue(QString* keptValue)
{
    const condition::CheckedValue checked =
        condition::validateValue(m_fieldType, m_operatorCombo->currentIndex(), m_valueEdit->text(), m_locale);
    switch (checked.refusal) {
    case condition::ValueRefusal::None:
        // The box must take the shown form before returning, because comparisonFromControls reads
        // the row's display text from it.
        m_valueEdit->setText(checked.shown);
        *keptValue = checked.value;
        return true;
    case condition::ValueRefusal::Value:
        Prompter::tell(QStringLiteral("Incorrect value"), Prompter::Icon::Information,
                       QStringLiteral("Incorrect information"));
        m_valueEdit->clear();
        return false;
    case condition::ValueRefusal::Operator:
        Prompter::tell(QStringLiteral("Cannot use this operator with this value ! "),
                       Prompter::Icon::Information, QStringLiteral("Incorrect operator"));
        m_operatorCombo->setCurrentIndex(-1);
        return false;
    }
    return false;
}

std::optional<ConditionRow> ConditionEditor::comparisonFromControls()
{
    QTreeWidgetItem* field = m_fieldList->currentItem();
    const int operatorIndex = m_operatorCombo->currentIndex();
    // Incomplete controls give no row and no message. Only a value that is present, together with
    // a field and an operator, reaches the check that can complain.
    if (!field || m_valueEdit->text().isEmpty() || operatorIndex < 0)
        return std::nullopt;
    QString value;
    if (!validateValue(&value))
        return std::nullopt;
    // The list shows the box as the check left it; the row keeps the value the check read.
    return ConditionRow::comparison(field->text(kFieldName), m_fieldType, operatorIndex, m_valueEdit->text(),
                                    value);
}

std::optional<ConditionRow> ConditionEditor::linkFromControls() const
{
    const int linkIndex = m_linkCombo->currentIndex();
    if (linkIndex < 0)
        return std::nullopt;
    return ConditionRow::link(linkIndex);
}

void ConditionEditor::insertRow()
{
    // Asks whether a comparison may come next. If so, the link box is ignored and only the
    // comparison controls are read; otherwise only the link box counts.
    if (isLogicalInsertion(0)) {
        if (const std::optional<ConditionRow> row = comparisonFromControls())
            placeRow(m_rows.size(), *row);
        return;
    }
    const std::optional<ConditionRow> link = linkFromControls();
    if (!link) {
        // After a condition only the link to the next one may come. Said aloud: a user who sees
        // nothing happen might delete the condition there to make room, and so mail the very
        // people it kept out.
        using text::loadText;
        Prompter::tell(QStringLiteral("Nothing was added: the last row is a condition, and the next row must "
                                      "be the link to the next condition.\r\nChoose %1 or %2 under \"%3\" "
                                      "and click Add, then write the next condition and Add it.")
                           .arg(loadText(434), loadText(435), loadText(411)),
                       Prompter::Icon::Information, loadText(409));
        return;
    }
    // An index equal to the number of rows makes placeRow append.
    placeRow(m_rows.size(), *link);
}

void ConditionEditor::changeRow()
{
    const qsizetype index = selectedRow();
    if (index < 0)
        return;
    // The row keeps its kind: a link is replaced only by a link and a comparison only by a
    // comparison. The order of the list therefore stays valid and isLogicalInsertion need not be
    // asked.
    std::optional<ConditionRow> row =
        m_rows.at(index).isLink() ? linkFromControls() : comparisonFromControls();
    if (row)
        placeRow(index, *row);
}

void ConditionEditor::placeRow(qsizetype index, const ConditionRow& row)
{
    // With three rows, index 3 appends and index 1 overwrites the second row. After an append the
    // same index names the new last row, so showRows can select it.
    if (index >= m_rows.size())
        m_rows.append(row);
    else
        m_rows[index] = row;
    showRows(index);
}

// Rebuilds the whole list from m_rows, one item for each row in the same order. selectedRow and
// onRowClicked rely on this when they use an item's position as an index into m_rows. A selected
// value of -1 leaves nothing selected.
void ConditionEditor::showRows(qsizetype selected)
{
    // Clearing and selecting send the signals of a user's click; unmuted, they would run
    // onRowClicked and overwrite what is in the editing controls.
    m_quiet = true;
    m_rowList->clear();
    QFont bold = m_rowList->font();
    bold.setBold(true);
    for (const ConditionRow& row : std::as_const(m_rows)) {
        auto* item = new QTreeWidgetItem(m_rowList);
        item->setText(kRowCondition, row.m_shownText);
        item->setText(kRowIsLogicalOperator, row.m_linkFlag);
        item->setText(kRowField, row.m_field);
        item->setText(kRowOperator, row.m_operator);
        item->setText(kRowValue, row.m_value);
        item->setText(kRowType, row.m_type);
        item->setFont(kRowCondition, bold);
        if (row.isLink())
            item->setForeground(kRowCondition, kLinkColour);
    }
    if (QTreeWidgetItem* item = selected >= 0 ? m_rowList->topLevelItem(int(selected)) : nullptr) {
        m_rowList->setCurrentItem(item);
        m_rowList->scrollToItem(item);
    }
    m_quiet = false;
}

qsizetype ConditionEditor::selectedRow() const
{
    const QList<QTreeWidgetItem*> items = m_rowList->selectedItems();
    // The list allows a single selection, so the first item is the only one; -1 means that no row
    // is selected.
    return items.isEmpty() ? -1 : m_rowList->indexOfTopLevelItem(items.first());
}

void ConditionEditor::onRowClicked(QTreeWidgetItem* item)
{
    if (m_quiet || !item)
        return;
    const qsizetype index = m_rowList->indexOfTopLevelItem(item);
    if (index < 0 || index >= m_rows.size())
        return;
    const ConditionRow row = m_rows.at(index);
    // A link row empties the comparison controls and a comparison row resets the link box, so the
    // controls show one kind at a time. A link's m_operator is its position in the link box: "1"
    // selects the second entry.
    if (row.isLink()) {
        m_valueEdit->clear();
        m_operatorCombo->setCurrentIndex(-1);
        m_linkCombo->setCurrentIndex(row.m_operator.toInt());
        return;
    }
    m_valueEdit->setText(row.m_value);
    for (int i = 0; i < m_fieldList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* field = m_fieldList->topLevelItem(i);
        if (field->text(kFieldName) == row.m_field) {
            selectField(field, false);
            break;
        }
    }
    // Read and set after selectField, which has refilled the box for the field's type and left it
    // at -1. A position the type does not offer selects nothing: 5 in a box of four entries
    // becomes -1.
    const int operatorIndex = row.m_operator.toInt();
    m_operatorCombo->setCurrentIndex(operatorIndex < m_operatorCombo->count() ? operatorIndex : -1);
    m_linkCombo->setCurrentIndex(-1);
}

void ConditionEditor::onRowListKeyReleased(int key)
{
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete)
        removeRow();
}

void ConditionEditor::removeRow()
{
    const qsizetype index = selectedRow();
    if (index < 0)
        return;
    // Which rows go with the selected one is decided by the list rules, so the list is redrawn as
    // a whole. Nothing is selected afterwards, and another Delete has no effect until a row is
    // chosen again.
    condition::removeSelection(m_rows, index);
    showRows(-1);
}

void ConditionEditor::clearRows()
{
    m_rows.clear();
    showRows(-1);
}

void ConditionEditor::onValueKeyReleased(int key)
{
    // Completing after a deletion would put back the very letters the user has just removed.
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete)
        return;
    const QString typed = m_valueEdit->text();
    const QString rest = condition::keyWordCompletion(typed, appSettings().m_language != 0);
    if (rest.isEmpty())
        return;
    m_valueEdit->setText(typed + rest);
    m_valueEdit->setSelection(1, int(rest.size()));
}

void ConditionEditor::showKeyWordMenu()
{
    // A Boolean field offers the true/false and yes/no words, any other type only Null.
    QMenu* menu = m_fieldType == jet::kBoolean ? m_booleanKeyWordMenu : m_keyWordMenu;
    // popup() returns at once; the word is written later by the handler of the chosen entry. The
    // menu opens at the button's upper right corner.
    menu->popup(m_keyWordButton->mapToGlobal(QPoint(m_keyWordButton->width(), 0)));
}

// Replaces the whole content of the value box. The word is not checked here but when the row is
// added or changed. Setting the text releases no key, so it starts no completion either.
void ConditionEditor::putKeyWord(int index)
{
    // The English word, whatever language the menu speaks: both read the same.
    m_valueEdit->setText(condition::keyWordTable().value(index));
}

// Tests the rows in the list; a comparison still being written in the controls is not part of it.
// The rows and the document stay as they are.
void ConditionEditor::testCondition()
{
    const WaitCursor wait;
    checkRecipientsQuery(true, m_databasePath, m_tableName, m_emailField, toSqlCondition());
}

void ConditionEditor::apply()
{
    const SqlCondition sql = toSqlCondition();
    // An empty list removes the condition from the document. This skips the database check, so it
    // also works when the data source can no longer be opened.
    if (sql.isEmpty()) {
        handOver(QString(), QString());
        unload(true);
        return;
    }
    qint16 result = 0;
    {
        const WaitCursor wait;
        // Anything but 0 keeps the editor open with its rows, and the document keeps its former
        // condition.
        result = checkRecipientsQuery(false, m_databasePath, m_tableName, m_emailField, sql);
    }
    if (result != 0)
        return;
    const std::optional<QString> stored = toStoredCondition();
    if (!stored) {
        // Only a field name with "£" or "§" gets here: the document's file could not carry it.
        Prompter::tell(QStringLiteral("This condition names a field that the document cannot keep."),
                       Prompter::Icon::Exclamation);
        return;
    }
    // Both forms come from the same rows, which nothing has changed in between, so the SQL and the
    // stored text describe one condition. unload() must come last, as it closes the window.
    handOver(sql.text, *stored);
    unload(true);
}

// The document may have been destroyed while the editor was open; m_document is then null and only
// the signal goes out.
void ConditionEditor::handOver(const QString& sqlText, const QString& storedCondition)
{
    // The document's file keeps the stored form: the document marks itself changed when that
    // changes, and shows the new condition itself.
    if (MailDocument* document = m_document)
        document->setCondition({sqlText, storedCondition});
    emit conditionApplied(sqlText, storedCondition);
}

void ConditionEditor::closeWindow()
{
    unload(false);
}

// QDialog calls this for Escape and for a close event. Routing it through unload() gives every way
// out the same single path.
void ConditionEditor::reject()
{
    unload(false);
}

void ConditionEditor::unload(bool applied)
{
    // The first call decides the dialog's result, and a later one returns without touching it.
    if (m_unloaded)
        return;
    m_unloaded = true;
    // The menus are popup windows of their own, so an open one is taken down before the dialog
    // goes.
    m_booleanKeyWordMenu->hide();
    m_keyWordMenu->hide();
    // Closes the window (also when a close event brought us here) and, with it, deletes it.
    done(applied ? QDialog::Accepted : QDialog::Rejected);
}

SqlCondition ConditionEditor::toSqlCondition() const
{
    // The locale taken in load() serves here, in the stored form and in the value check, so a date
    // or number is read one way throughout.
    return condition::toSqlCondition(m_rows, m_locale);
}

std::optional<QString> ConditionEditor::toStoredCondition() const
{
    return condition::toStoredCondition(m_rows, m_locale);
}

QString ConditionEditor::delimiterFor(qint16 nType)
{
    return condition::delimiterFor(nType);
}

void ConditionEditor::readStoredCondition(const QString& storedCondition)
{
    // Makes sure the fields and operator choices exist; after showFor's own load() it does
    // nothing. The new rows join those already in m_rows, and a text that cannot be read leaves
    // the list undrawn and unchanged.
    load();
    if (condition::readStoredCondition(storedCondition, m_rows))
        showRows(-1);
}

QString ConditionEditor::keyWordToValue(const QString& strText)
{
    return condition::keyWordToValue(strText);
}

bool ConditionEditor::isLogicalInsertion(qint16 eType) const
{
    return condition::isLogicalInsertion(m_rows, eType);
}

bool ConditionEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Acts on the release because the value box has taken in the typed letter by then, which the
    // completion needs to read.
    if (event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A held key sends repeated releases marked as auto-repeat. Skipping them means that
        // holding Delete in the row list removes once, on the final release, and not row after
        // row.
        if (!key->isAutoRepeat()) {
            if (watched == m_valueEdit)
                onValueKeyReleased(key->key());
            else if (watched == m_rowList)
                onRowListKeyReleased(key->key());
        }
    }
    // The event is passed on in every case, so the box and the list still handle their keys
    // themselves.
    return QDialog::eventFilter(watched, event);
}

} // namespace lw
