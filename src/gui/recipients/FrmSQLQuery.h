#pragma once

#include "recipients/ConditionRow.h"
#include "recipients/SqlCondition.h"

#include <QDialog>
#include <QLocale>
#include <QPointer>
#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace lw {

class MailDocument;

// The editor in which the user builds the condition that narrows a mailing to part of its
// recipients table: the table's fields with their types, the operator, value and AND/OR link
// of the row being written, and the list of rows. It only shows and edits rows; what a value
// may be and how the rows become SQL and the stored form is the condition model's.
//
// One instance serves the program. It is modal, and Apply and Close unload it, so every
// opening starts from the document's own data source and stored condition.
class FrmSQLQuery : public QDialog
{
    Q_OBJECT

public:
    // Columns of the field list and of the row list.
    enum FieldColumn
    {
        kFieldName,
        kFieldTypeName,
        kFieldTypeCode, // hidden
    };
    enum RowColumn
    {
        kRowCondition,
        kRowIsLogicalOperator, // hidden, as the five below
        kRowField,
        kRowOperator,
        kRowValue,
        kRowType,
    };

    // Opens the editor on the document's recipients table and shows its stored condition as
    // rows. Nothing happens, and nullptr is returned, while the document has no data source.
    // While the editor is open it is only brought to the front.
    static FrmSQLQuery* showFor(MailDocument* document, QWidget* parent);
    // The open editor, or nullptr.
    static FrmSQLQuery* current();

    ~FrmSQLQuery() override;

    QString m_strDbPath;
    QString m_strTableName;
    QString m_strEmailField;
    // The document that Apply hands the condition to.
    QPointer<MailDocument> m_frmParentForm;

    // The SQL form of the rows.
    SqlCondition GetCondition() const;
    static QString GetDelimiter(qint16 nType);
    // Appends the rows of a stored condition; one that cannot be read appends nothing.
    void GetDecryptedCondition(const QString& strCondition);
    static QString GetKeyWordValue(const QString& strText);
    // Whether a comparison (0) or a link (1) may be appended now.
    bool isLogicalInsertion(qint16 eType) const;

    const ConditionRows& conditionRows() const { return m_rows; }
    qint16 currentFieldType() const { return m_nFieldType; }

    // Escape and the close box close the editor like its Close button.
    void reject() override;

signals:
    // Apply handed this condition to the document (both texts empty when it removed it).
    void conditionApplied(const QString& strCondition, const QString& strCryptedCondition);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FrmSQLQuery(QWidget* parent);

    void buildControls();
    void buildKeyWordMenus();
    void Form_Load();
    void ApplyLangSQLQuery();
    void LoadFields();
    void FillOperatorLists();
    // Checks the value box for the current field and operator, telling the user why a value is
    // refused; on success the box holds the value as the list will show it.
    bool CheckValue(QString* keptValue);
    std::optional<QString> GetCryptedCondition() const;

    void lvwField_ItemClick(QTreeWidgetItem* item);
    void lvwCondition_ItemClick(QTreeWidgetItem* item);
    void lvwCondition_KeyUp(int key);
    void txtValue_KeyUp(int key);
    void cmdStdValue_Click();
    void putKeyWord(int index);
    void cmdIns_Click();
    void cmdEdit_Click();
    void cmdRemove_Click();
    void cmdClear_Click();
    void cmdTestQuery_Click();
    void cmdApply_Click();
    void cmdClose_Click();

    // Makes a field of the list the current one; a click also empties the editor controls.
    void selectField(QTreeWidgetItem* item, bool emptyControls);
    // The comparison the editor controls describe, when they describe one that may be written.
    std::optional<ConditionRow> comparisonFromControls();
    std::optional<ConditionRow> linkFromControls() const;
    // Puts a row in place (or appends it) and selects it.
    void placeRow(qsizetype index, const ConditionRow& row);
    void showRows(qsizetype selected);
    qsizetype selectedRow() const;
    void handOver(const QString& strCondition, const QString& strCryptedCondition);
    void unload(bool applied);

    qint16 m_nFieldType = 0;
    ConditionRows m_rows;
    // Dates and numbers are read as the user writes them.
    QLocale m_locale;
    bool m_loaded = false;
    bool m_unloaded = false;
    // Set while the program itself moves the list selections, which are no user's click.
    bool m_quiet = false;

    QTreeWidget* m_lvwField = nullptr;
    QTreeWidget* m_lvwCondition = nullptr;
    QGroupBox* m_frmCondition = nullptr;
    QLineEdit* m_txtValue = nullptr;
    QToolButton* m_cmdStdValue = nullptr;
    QComboBox* m_cmbMathOperator = nullptr;
    QLabel* m_lblValue = nullptr;
    QLabel* m_lblMathOperator = nullptr;
    QGroupBox* m_frmLogicalLink = nullptr;
    QComboBox* m_cmbLogicalOperator = nullptr;
    QLabel* m_lblLogicalOperator = nullptr;
    QToolButton* m_cmdIns = nullptr;
    QToolButton* m_cmdEdit = nullptr;
    QToolButton* m_cmdRemove = nullptr;
    QToolButton* m_cmdClear = nullptr;
    QPushButton* m_cmdTestQuery = nullptr;
    QPushButton* m_cmdApply = nullptr;
    QPushButton* m_cmdClose = nullptr;
    QMenu* m_mnuBooleanKeyword = nullptr;
    QMenu* m_mnuNotBooleanKeyword = nullptr;
};

} // namespace lw
