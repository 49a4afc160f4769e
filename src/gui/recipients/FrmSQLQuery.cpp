/*
 * Edits a document's recipient condition as a list of comparison rows and link rows, then hands it
 * back as SQL text and as a stored form. showFor fills the members from the document, Form_Load
 * puts texts, operators and fields in place, and after that the stored rows are read in. The
 * handlers work on m_rows; showRows redraws the visible list from it, so the two share the same
 * indexes. m_quiet keeps selections made by the code from being taken for the user's. Apply checks
 * the query before the document is touched, and Apply, Close and reject all end in unload.
 */
#include "recipients/FrmSQLQuery.h"

#include "common/Prompter.h"
#include "common/TextLoader.h"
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

// Becomes null by itself when the dialog is destroyed, so nothing has to reset it when the editor
// closes.
QPointer<FrmSQLQuery> g_instance;

// Shows the wait cursor for the length of a scope, early returns included. Qt keeps override
// cursors on a stack, so each set needs exactly one restore; a copy would restore twice, which is
// why copying is deleted.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Sets the object name and returns the widget with its own type, so that creation and naming fit
// in one expression. ApplyLangSQLQuery refers to the controls by these names, so a name changed
// here must be changed in its table too.
template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Keyword indexes of the menu entries (the keyword table's order).
constexpr int kKeyWordNull = 0;
// The same digits end the action names in buildKeyWordMenus: mnuBooleanTF1 puts entry 1,
// mnuBooleanYN7 puts entry 7.
constexpr int kKeyWordTrue = 1;
constexpr int kKeyWordFalse = 3;
constexpr int kKeyWordYes = 5;
constexpr int kKeyWordNo = 7;

const QColor kLinkColour(0, 0, 255);

} // namespace

// Returns nullptr for a null document or one without a data source, so callers must test the
// result. If an editor is already open, it is brought forward and returned with the document and
// rows it has; the document passed in is not looked at any further.
FrmSQLQuery* FrmSQLQuery::showFor(MailDocument* document, QWidget* parent)
{
    if (!document || document->dataSource().isEmpty())
        return nullptr;
    if (FrmSQLQuery* open = g_instance) {
        open->raise();
        open->activateWindow();
        return open;
    }
    auto* editor = new FrmSQLQuery(parent);
    g_instance = editor;
    // These members must be set before Form_Load, because LoadFields opens m_strDbPath and reads
    // the fields of m_strTableName.
    editor->m_frmParentForm = document;
    const MailDocument::DataSource source = document->dataSource();
    editor->m_strDbPath = source.databasePath;
    editor->m_strTableName = source.table;
    editor->m_strEmailField = source.emailField;
    // The fields and operator choices are in place before the stored rows come in.
    editor->Form_Load();
    const QString stored = document->condition().stored;
    if (!stored.isEmpty())
        editor->GetDecryptedCondition(stored);
    // Set before show(), since Qt does not apply a changed modality to a window that is already
    // visible. show() returns at once, so the outcome reaches others through the document and the
    // conditionApplied signal, not through a return value.
    editor->setWindowModality(Qt::ApplicationModal);
    editor->show();
    editor->raise();
    editor->activateWindow();
    return editor;
}

FrmSQLQuery* FrmSQLQuery::current()
{
    return g_instance;
}

// Builds the controls without their language texts and without data; both arrive with Form_Load.
// WA_DeleteOnClose means the dialog must live on the heap, as showFor creates it.
FrmSQLQuery::FrmSQLQuery(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSQLQuery"));
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls();
    buildKeyWordMenus();
}

FrmSQLQuery::~FrmSQLQuery() = default;

void FrmSQLQuery::buildControls()
{
    auto* root = new QHBoxLayout(this);

    m_lvwField = named(new QTreeWidget(this), "lvwField");
    m_lvwField->setColumnCount(3);
    m_lvwField->setHeaderHidden(true);
    m_lvwField->setRootIsDecorated(false);
    // The type code travels with each item as text in this hidden column, and selectField turns it
    // back into a number.
    m_lvwField->setColumnHidden(kFieldTypeCode, true);
    m_lvwField->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lvwField->header()->setStretchLastSection(false);
    m_lvwField->header()->setSectionResizeMode(kFieldName, QHeaderView::Stretch);
    m_lvwField->header()->setSectionResizeMode(kFieldTypeName, QHeaderView::ResizeToContents);
    m_lvwField->setMinimumWidth(220);
    root->addWidget(m_lvwField, 2);

    auto* right = new QVBoxLayout;
    auto* editors = new QHBoxLayout;

    m_frmCondition = named(new QGroupBox(this), "frmCondition");
    auto* condition = new QGridLayout(m_frmCondition);
    m_lblMathOperator = named(new QLabel(m_frmCondition), "lblMathOperator");
    m_cmbMathOperator = named(new QComboBox(m_frmCondition), "cmbMathOperator");
    m_lblValue = named(new QLabel(m_frmCondition), "lblValue");
    m_txtValue = named(new QLineEdit(m_frmCondition), "txtValue");
    m_cmdStdValue = named(new QToolButton(m_frmCondition), "cmdStdValue");
    m_cmdStdValue->setText(QStringLiteral("v"));
    condition->addWidget(m_lblMathOperator, 0, 0);
    condition->addWidget(m_cmbMathOperator, 0, 1, 1, 2);
    condition->addWidget(m_lblValue, 1, 0);
    condition->addWidget(m_txtValue, 1, 1);
    condition->addWidget(m_cmdStdValue, 1, 2);
    condition->setColumnStretch(1, 1);
    editors->addWidget(m_frmCondition, 3);

    m_frmLogicalLink = named(new QGroupBox(this), "frmLogicalLink");
    auto* link = new QVBoxLayout(m_frmLogicalLink);
    m_lblLogicalOperator = named(new QLabel(m_frmLogicalLink), "lblLogicalOperator");
    m_cmbLogicalOperator = named(new QComboBox(m_frmLogicalLink), "cmbLogicalOperator");
    link->addWidget(m_lblLogicalOperator);
    link->addWidget(m_cmbLogicalOperator);
    link->addStretch();
    editors->addWidget(m_frmLogicalLink, 2);
    right->addLayout(editors);

    auto* rows = new QHBoxLayout;
    auto* rowButtons = new QVBoxLayout;
    // The buttons are stacked in the order of the calls below, since each call adds its button to
    // the end of the column.
    const auto pictureButton = [this, rowButtons](const char* name, QStyle::StandardPixmap icon) {
        auto* button = named(new QToolButton(this), name);
        button->setIcon(style()->standardIcon(icon));
        button->setIconSize(QSize(20, 20));
        rowButtons->addWidget(button);
        return button;
    };
    m_cmdIns = pictureButton("cmdIns", QStyle::SP_ArrowDown);
    m_cmdEdit = pictureButton("cmdEdit", QStyle::SP_FileDialogContentsView);
    m_cmdRemove = pictureButton("cmdRemove", QStyle::SP_DialogCancelButton);
    m_cmdClear = pictureButton("cmdClear", QStyle::SP_TrashIcon);
    rowButtons->addStretch();
    rows->addLayout(rowButtons);

    m_lvwCondition = named(new QTreeWidget(this), "lvwCondition");
    m_lvwCondition->setColumnCount(6);
    m_lvwCondition->setHeaderHidden(true);
    m_lvwCondition->setRootIsDecorated(false);
    m_lvwCondition->setSelectionMode(QAbstractItemView::SingleSelection);
    // Relies on the row columns after the condition text being numbered without a gap up to
    // kRowType. They hold the row's parts, and the user sees the condition text alone.
    for (int column = kRowIsLogicalOperator; column <= kRowType; ++column)
        m_lvwCondition->setColumnHidden(column, true);
    rows->addWidget(m_lvwCondition, 1);
    right->addLayout(rows, 1);

    auto* bottom = new QHBoxLayout;
    m_cmdTestQuery = named(new QPushButton(this), "cmdTestQuery");
    m_cmdApply = named(new QPushButton(this), "cmdApply");
    m_cmdClose = named(new QPushButton(this), "cmdClose");
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the value box
    // would then press one of them, for example running the test or applying the condition in
    // mid-typing.
    for (QPushButton* button : {m_cmdTestQuery, m_cmdApply, m_cmdClose})
        button->setAutoDefault(false);
    bottom->addWidget(m_cmdTestQuery);
    bottom->addStretch();
    bottom->addWidget(m_cmdApply);
    bottom->addWidget(m_cmdClose);
    right->addLayout(bottom);
    root->addLayout(right, 5);
    resize(720, 400);

    // A click on another field arrives twice, as a change of the current item and as a click; the
    // second run gives the same result. The click signal is still needed for a click on the field
    // that is already current, which empties the value and operator again.
    connect(m_lvwField, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { lvwField_ItemClick(item); });
    // Moving through the list with the keyboard chooses a field as a click does.
    connect(m_lvwField, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { lvwField_ItemClick(item); });
    connect(m_lvwCondition, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { lvwCondition_ItemClick(item); });
    connect(m_lvwCondition, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { lvwCondition_ItemClick(item); });
    // Both widgets send their key releases through eventFilter, which passes them on to
    // txtValue_KeyUp and lvwCondition_KeyUp.
    m_txtValue->installEventFilter(this);
    m_lvwCondition->installEventFilter(this);
    connect(m_cmdStdValue, &QToolButton::clicked, this, [this] { cmdStdValue_Click(); });
    connect(m_cmdIns, &QToolButton::clicked, this, [this] { cmdIns_Click(); });
    connect(m_cmdEdit, &QToolButton::clicked, this, [this] { cmdEdit_Click(); });
    connect(m_cmdRemove, &QToolButton::clicked, this, [this] { cmdRemove_Click(); });
    connect(m_cmdClear, &QToolButton::clicked, this, [this] { cmdClear_Click(); });
    connect(m_cmdTestQuery, &QPushButton::clicked, this, [this] { cmdTestQuery_Click(); });
    connect(m_cmdApply, &QPushButton::clicked, this, [this] { cmdApply_Click(); });
    connect(m_cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
}

// The boolean entries are created without text and get it by object name in ApplyLangSQLQuery. The
// Null entry is not in that table and keeps the word given here.
void FrmSQLQuery::buildKeyWordMenus()
{
    m_mnuBooleanKeyword = named(new QMenu(this), "mnuBooleanKeyword");
    // An index of -1 marks the separator, which gets a name but no handler.
    const QList<QPair<const char*, int>> entries = {
        {"mnuBooleanTF1", kKeyWordTrue}, {"mnuBooleanTF3", kKeyWordFalse}, {"mnuSep", -1},
        {"mnuBooleanYN5", kKeyWordYes},  {"mnuBooleanYN7", kKeyWordNo},
    };
    for (const auto& [name, keyWord] : entries) {
        QAction* entry =
            keyWord < 0 ? m_mnuBooleanKeyword->addSeparator() : m_mnuBooleanKeyword->addAction(QString());
        entry->setObjectName(QString::fromLatin1(name));
        if (keyWord >= 0)
            connect(entry, &QAction::triggered, this, [this, keyWord] { putKeyWord(keyWord); });
    }

    m_mnuNotBooleanKeyword = named(new QMenu(this), "mnuNotBooleanKeyword");
    QAction* null = m_mnuNotBooleanKeyword->addAction(QStringLiteral("Null"));
    null->setObjectName(QStringLiteral("mnuKeyWordNull"));
    connect(null, &QAction::triggered, this, [this] { putKeyWord(kKeyWordNull); });
}

// Runs once; later calls return at the guard. That lets GetDecryptedCondition call it to be sure
// the controls are filled, even though showFor has already done so.
void FrmSQLQuery::Form_Load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    // One locale is kept for the editor's life, so a value is checked and later turned into SQL or
    // the stored form under the same number and date conventions.
    m_locale = QLocale();
    {
        // The scope ends before LoadFields, which sets its own wait cursor and may show a message
        // that should appear with the normal one.
        const WaitCursor wait;
        ApplyLangSQLQuery();
        FillOperatorLists();
    }
    LoadFields();
}

void FrmSQLQuery::ApplyLangSQLQuery()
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

// Fills the field list and selects the first field, which also sets the field type and its
// operators. A database that does not open and a table without readable fields both leave the list
// of fields empty, so a single test at the end reports either case, after the wait cursor is gone.
void FrmSQLQuery::LoadFields()
{
    QString error;
    QList<JetField> fields;
    {
        const WaitCursor wait;
        m_lvwField->clear();
        if (const auto db = JetConnection::open(m_strDbPath, &error)) {
            // A table first, else a saved query of that name.
            fields = db->fields(m_strTableName);
            if (fields.isEmpty())
                error = QStringLiteral("The database \"%1\" has no table or query \"%2\" that can be read.")
                            .arg(m_strDbPath, m_strTableName);
        }
        for (const JetField& field : fields) {
            auto* item = new QTreeWidgetItem(m_lvwField);
            item->setText(kFieldName, field.name);
            item->setText(kFieldTypeName, condition::fieldTypeName(field.type));
            item->setText(kFieldTypeCode, QString::number(field.type));
        }
        if (QTreeWidgetItem* first = m_lvwField->topLevelItem(0))
            selectField(first, false);
    }
    // A source moved or changed since it was chosen: the editor stays usable, so that the
    // condition can still be removed from the document.
    if (fields.isEmpty())
        Prompter::tell(error, Prompter::Icon::Critical, text::LoadResString(390));
}

// Offers the operators that fit m_nFieldType, so the type must be set first. Both lists end with
// nothing chosen, and whoever wants an operator shown must set it after this call.
void FrmSQLQuery::FillOperatorLists()
{
    m_cmbMathOperator->clear();
    const int count = condition::operatorChoiceCount(m_nFieldType);
    // The position in the list is the operator index that a row stores. Texts are taken in step
    // with it: position 0 shows text 430 and position 3 shows 433. Texts 434 and 435 are the link
    // words below, so a fifth operator would need another numbering.
    for (int position = 0; position < count; ++position)
        m_cmbMathOperator->addItem(text::LoadResString(430 + position));
    m_cmbMathOperator->setCurrentIndex(-1);
    m_cmbLogicalOperator->clear();
    m_cmbLogicalOperator->addItems({text::LoadResString(434), text::LoadResString(435)});
    m_cmbLogicalOperator->setCurrentIndex(-1);
}

// Makes a field current and rebuilds the operator list for its type, which drops the chosen
// operator. emptyControls also clears the value: true for a user's choice, false when the value
// box already holds something to keep, as when a row is being loaded.
void FrmSQLQuery::selectField(QTreeWidgetItem* item, bool emptyControls)
{
    // Without the flag, setCurrentItem would come back through lvwField_ItemClick and clear the
    // value even when emptyControls is false. It is a plain flag, not a counter, so calling this
    // from inside another quiet stretch would end that one early.
    m_quiet = true;
    m_lvwField->setCurrentItem(item);
    m_quiet = false;
    m_nFieldType = qint16(item->text(kFieldTypeCode).toInt());
    FillOperatorLists();
    if (emptyControls)
        m_txtValue->clear();
}

// The item is null when the list loses its current item, as when it is cleared.
void FrmSQLQuery::lvwField_ItemClick(QTreeWidgetItem* item)
{
    if (m_quiet || !item)
        return;
    selectField(item, true);
}

// Checks the value box against the field type and the chosen operator. On success the box is
// rewritten in its checked form and keptValue receives the value to store. On refusal keptValue is
// left alone, the user is told, and the control at fault is emptied: the value box for a bad
// value, the operator for one that does not go with the value.
bool FrmSQLQuery::CheckValue(QString* keptValue)
{
    const condition::CheckedValue checked =
        condition::CheckValue(m_nFieldType, m_cmbMathOperator->currentIndex(), m_txtValue->text(), m_locale);
    switch (checked.refusal) {
    case condition::ValueRefusal::None:
        m_txtValue->setText(checked.shown);
        *keptValue = checked.value;
        return true;
    case condition::ValueRefusal::Value:
        Prompter::tell(QStringLiteral("Incorrect value"), Prompter::Icon::Information,
                       QStringLiteral("Incorrect information"));
        m_txtValue->clear();
        return false;
    case condition::ValueRefusal::Operator:
        Prompter::tell(QStringLiteral("Cannot use this operator with this value ! "),
                       Prompter::Icon::Information, QStringLiteral("Incorrect operator"));
        m_cmbMathOperator->setCurrentIndex(-1);
        return false;
    }
    return false;
}

// Makes a row from the field, operator and value controls, or nothing. A missing field, operator
// or value ends it without a message; a refused value has already been reported by CheckValue.
// m_nFieldType belongs to the current field because selectField sets the two together.
std::optional<ConditionRow> FrmSQLQuery::comparisonFromControls()
{
    QTreeWidgetItem* field = m_lvwField->currentItem();
    const int operatorIndex = m_cmbMathOperator->currentIndex();
    if (!field || m_txtValue->text().isEmpty() || operatorIndex < 0)
        return std::nullopt;
    QString value;
    if (!CheckValue(&value))
        return std::nullopt;
    // The list shows the box as the check left it; the row keeps the value the check read.
    return ConditionRow::comparison(field->text(kFieldName), m_nFieldType, operatorIndex, m_txtValue->text(),
                                    value);
}

// The index is the position in the link list, 0 for text 434 and 1 for text 435;
// lvwCondition_ItemClick uses it again to show the row.
std::optional<ConditionRow> FrmSQLQuery::linkFromControls() const
{
    const int linkIndex = m_cmbLogicalOperator->currentIndex();
    if (linkIndex < 0)
        return std::nullopt;
    return ConditionRow::link(linkIndex);
}

void FrmSQLQuery::cmdIns_Click()
{
    // The result reads the other way round from the name: true asks for a comparison row here,
    // false for a link row. The list, not the user, decides which set of controls is read.
    std::optional<ConditionRow> row = isLogicalInsertion(0) ? comparisonFromControls() : linkFromControls();
    if (row)
        placeRow(m_rows.size(), *row);
}

// Replaces the selected row with one of its own kind, a link by a link and a comparison by a
// comparison, so an edit cannot upset the order of the two kinds. If the controls give no row, the
// old one stays.
void FrmSQLQuery::cmdEdit_Click()
{
    const qsizetype index = selectedRow();
    if (index < 0)
        return;
    std::optional<ConditionRow> row =
        m_rows.at(index).isLink() ? linkFromControls() : comparisonFromControls();
    if (row)
        placeRow(index, *row);
}

// An index equal to the row count appends. With two rows, index 2 adds a third, and the same index
// then selects it in showRows; a smaller index overwrites that row.
void FrmSQLQuery::placeRow(qsizetype index, const ConditionRow& row)
{
    if (index >= m_rows.size())
        m_rows.append(row);
    else
        m_rows[index] = row;
    showRows(index);
}

// Rebuilds the visible list from m_rows, one item per row in the same order, which is what lets an
// item's position serve as an index into m_rows. Pass -1 to leave nothing selected. Code that
// changes m_rows must call this afterwards.
void FrmSQLQuery::showRows(qsizetype selected)
{
    // Clearing the list and setting the current item both signal a change; unmuted, the new
    // selection would load its row into the controls.
    m_quiet = true;
    m_lvwCondition->clear();
    QFont bold = m_lvwCondition->font();
    bold.setBold(true);
    for (const ConditionRow& row : std::as_const(m_rows)) {
        auto* item = new QTreeWidgetItem(m_lvwCondition);
        item->setText(kRowCondition, row.strCondition);
        item->setText(kRowIsLogicalOperator, row.isLogicalOperator);
        item->setText(kRowField, row.Field);
        item->setText(kRowOperator, row.Operator);
        item->setText(kRowValue, row.Value);
        item->setText(kRowType, row.Type);
        item->setFont(kRowCondition, bold);
        if (row.isLink())
            item->setForeground(kRowCondition, kLinkColour);
    }
    if (QTreeWidgetItem* item = selected >= 0 ? m_lvwCondition->topLevelItem(int(selected)) : nullptr) {
        m_lvwCondition->setCurrentItem(item);
        m_lvwCondition->scrollToItem(item);
    }
    m_quiet = false;
}

// Returns -1 when nothing is selected, which the edit and remove handlers take as nothing to do.
qsizetype FrmSQLQuery::selectedRow() const
{
    const QList<QTreeWidgetItem*> items = m_lvwCondition->selectedItems();
    return items.isEmpty() ? -1 : m_lvwCondition->indexOfTopLevelItem(items.first());
}

// Loads the chosen row back into the controls so that it can be changed and put back with
// cmdEdit_Click. The controls of the other kind are set to no choice.
void FrmSQLQuery::lvwCondition_ItemClick(QTreeWidgetItem* item)
{
    if (m_quiet || !item)
        return;
    const qsizetype index = m_lvwCondition->indexOfTopLevelItem(item);
    if (index < 0 || index >= m_rows.size())
        return;
    const ConditionRow row = m_rows.at(index);
    if (row.isLink()) {
        m_txtValue->clear();
        m_cmbMathOperator->setCurrentIndex(-1);
        m_cmbLogicalOperator->setCurrentIndex(row.Operator.toInt());
        return;
    }
    m_txtValue->setText(row.Value);
    for (int i = 0; i < m_lvwField->topLevelItemCount(); ++i) {
        QTreeWidgetItem* field = m_lvwField->topLevelItem(i);
        if (field->text(kFieldName) == row.Field) {
            // false keeps the value that was put in the box just above.
            selectField(field, false);
            break;
        }
    }
    const int operatorIndex = row.Operator.toInt();
    // Has to follow selectField, which refills the list and drops its choice. If the row's field
    // is no longer in the source, the list still belongs to the previous field; an index of 3 in a
    // list of two operators then becomes no choice.
    m_cmbMathOperator->setCurrentIndex(operatorIndex < m_cmbMathOperator->count() ? operatorIndex : -1);
    m_cmbLogicalOperator->setCurrentIndex(-1);
}

void FrmSQLQuery::lvwCondition_KeyUp(int key)
{
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete)
        cmdRemove_Click();
}

void FrmSQLQuery::cmdRemove_Click()
{
    const qsizetype index = selectedRow();
    if (index < 0)
        return;
    // removeSelection decides what remains of the rows, so the list is redrawn whole and no index
    // from before the call is used again.
    condition::removeSelection(m_rows, index);
    showRows(-1);
}

void FrmSQLQuery::cmdClear_Click()
{
    m_rows.clear();
    showRows(-1);
}

// Runs after the key has taken effect, so the box already holds the new text. keyWordCompletion
// returns the letters still missing from a keyword, or nothing.
void FrmSQLQuery::txtValue_KeyUp(int key)
{
    // A deletion must not be completed, or the letters just removed would come straight back.
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete)
        return;
    const QString typed = m_txtValue->text();
    const QString rest = condition::keyWordCompletion(typed, mdVar().g_nLanguage != 0);
    if (rest.isEmpty())
        return;
    m_txtValue->setText(typed + rest);
    m_txtValue->setSelection(1, int(rest.size()));
}

// Opens the menu at the button's top right corner. popup() does not wait; the chosen word arrives
// later through putKeyWord.
void FrmSQLQuery::cmdStdValue_Click()
{
    QMenu* menu = m_nFieldType == jet::kBoolean ? m_mnuBooleanKeyword : m_mnuNotBooleanKeyword;
    menu->popup(m_cmdStdValue->mapToGlobal(QPoint(m_cmdStdValue->width(), 0)));
}

void FrmSQLQuery::putKeyWord(int index)
{
    // The English word, whatever language the menu speaks: both read the same.
    m_txtValue->setText(condition::keyWordTable().value(index));
}

// Tests the rows as they stand in the list; a value still in the controls but not inserted takes
// no part. Nothing is handed to the document.
void FrmSQLQuery::cmdTestQuery_Click()
{
    const WaitCursor wait;
    CheckQuery(true, m_strDbPath, m_strTableName, m_strEmailField, GetCondition());
}

// Everything that can fail comes before handOver, so a failed check or an unstorable condition
// leaves the document as it was and the editor open with its rows.
void FrmSQLQuery::cmdApply_Click()
{
    const SqlCondition sql = GetCondition();
    // An empty condition skips the query check, so it can be removed from the document even when
    // the database cannot be read.
    if (sql.isEmpty()) {
        handOver(QString(), QString());
        unload(true);
        return;
    }
    qint16 result = 0;
    {
        const WaitCursor wait;
        result = CheckQuery(false, m_strDbPath, m_strTableName, m_strEmailField, sql);
    }
    // Any result other than 0 stops the apply.
    if (result != 0)
        return;
    const std::optional<QString> stored = GetCryptedCondition();
    if (!stored) {
        // Only a field name with "£" or "§" gets here: the document's file could not carry it.
        Prompter::tell(QStringLiteral("This condition names a field that the document cannot keep."),
                       Prompter::Icon::Exclamation);
        return;
    }
    handOver(sql.text, *stored);
    unload(true);
}

// Passes on both forms together, so the document never gets one without the other. Two empty
// strings remove the condition. The signal is sent even if there is no document to write into.
void FrmSQLQuery::handOver(const QString& strCondition, const QString& strCryptedCondition)
{
    // The document's file keeps the stored form: the document marks itself changed when that
    // changes, and shows the new condition itself.
    if (MailDocument* document = m_frmParentForm)
        document->setCondition({strCondition, strCryptedCondition});
    emit conditionApplied(strCondition, strCryptedCondition);
}

void FrmSQLQuery::cmdClose_Click()
{
    unload(false);
}

// QDialog calls this for Escape and for the close box, so those take the same way out as the Close
// button and change nothing in the document.
void FrmSQLQuery::reject()
{
    unload(false);
}

// The single way out of the editor. done() can lead back here through reject(); the flag lets the
// first call decide the result, so an applied condition is not then reported as rejected.
void FrmSQLQuery::unload(bool applied)
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_mnuBooleanKeyword->hide();
    m_mnuNotBooleanKeyword->hide();
    // Closes the window (also when a close event brought us here) and, with it, deletes it.
    done(applied ? QDialog::Accepted : QDialog::Rejected);
}

// Built from m_rows and the locale kept since Form_Load, not from the visible list or the
// controls.
SqlCondition FrmSQLQuery::GetCondition() const
{
    return condition::GetCondition(m_rows, m_locale);
}

std::optional<QString> FrmSQLQuery::GetCryptedCondition() const
{
    return condition::GetCryptedCondition(m_rows, m_locale);
}

QString FrmSQLQuery::GetDelimiter(qint16 nType)
{
    return condition::GetDelimiter(nType);
}

// Replaces the rows with those read from a stored condition. The list is redrawn without a
// selection when the text could be read, and is not redrawn otherwise.
void FrmSQLQuery::GetDecryptedCondition(const QString& strCondition)
{
    Form_Load();
    if (condition::GetDecryptedCondition(strCondition, m_rows))
        showRows(-1);
}

QString FrmSQLQuery::GetKeyWordValue(const QString& strText)
{
    return condition::GetKeyWordValue(strText);
}

bool FrmSQLQuery::isLogicalInsertion(qint16 eType) const
{
    return condition::isLogicalInsertion(m_rows, eType);
}

// Looks at key releases, when the watched widget has already handled the press. Releases made by
// auto-repeat are skipped, so holding Delete down in the condition list removes once, on letting
// go. The event goes on to the base class in every case, so the widgets keep their own key
// handling.
bool FrmSQLQuery::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat()) {
            if (watched == m_txtValue)
                txtValue_KeyUp(key->key());
            else if (watched == m_lvwCondition)
                lvwCondition_KeyUp(key->key());
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace lw
