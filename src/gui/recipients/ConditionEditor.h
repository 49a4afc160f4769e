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
class ConditionEditor : public QDialog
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
    static ConditionEditor* showFor(MailDocument* document, QWidget* parent);
    // The open editor, or nullptr.
    static ConditionEditor* current();

    ~ConditionEditor() override;

    QString m_databasePath;
    QString m_tableName;
    QString m_emailField;
    // The document that Apply hands the condition to.
    QPointer<MailDocument> m_document;

    // The SQL form of the rows.
    SqlCondition toSqlCondition() const;
    static QString delimiterFor(qint16 nType);
    // Appends the rows of a stored condition; one that cannot be read appends nothing.
    void readStoredCondition(const QString& storedCondition);
    static QString keyWordToValue(const QString& strText);
    // Whether a comparison (0) or a link (1) may be appended now.
    bool isLogicalInsertion(qint16 eType) const;

    const ConditionRows& conditionRows() const { return m_rows; }
    qint16 currentFieldType() const { return m_fieldType; }

    // Escape and the close box close the editor like its Close button.
    void reject() override;

signals:
    // Apply handed this condition to the document (both texts empty when it removed it).
    void conditionApplied(const QString& sqlText, const QString& storedCondition);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ConditionEditor(QWidget* parent);

    void buildControls();
    void buildKeyWordMenus();
    void load();
    void retranslateUi();
    void loadFields();
    void fillOperatorLists();
    // Checks the value box for the current field and operator, telling the user why a value is
    // refused; on success the box holds the value as the list will show it.
    bool validateValue(QString* keptValue);
    std::optional<QString> toStoredCondition() const;

    void onFieldClicked(QTreeWidgetItem* item);
    void onRowClicked(QTreeWidgetItem* item);
    void onRowListKeyReleased(int key);
    void onValueKeyReleased(int key);
    void showKeyWordMenu();
    void putKeyWord(int index);
    void insertRow();
    void changeRow();
    void removeRow();
    void clearRows();
    void testCondition();
    void apply();
    void closeWindow();

    // Makes a field of the list the current one; a click also empties the editor controls.
    void selectField(QTreeWidgetItem* item, bool emptyControls);
    // The comparison the editor controls describe, when they describe one that may be written.
    std::optional<ConditionRow> comparisonFromControls();
    std::optional<ConditionRow> linkFromControls() const;
    // Puts a row in place (or appends it) and selects it.
    void placeRow(qsizetype index, const ConditionRow& row);
    void showRows(qsizetype selected);
    qsizetype selectedRow() const;
    void handOver(const QString& sqlText, const QString& storedCondition);
    void unload(bool applied);

    qint16 m_fieldType = 0;
    ConditionRows m_rows;
    // Dates and numbers are read as the user writes them.
    QLocale m_locale;
    bool m_loaded = false;
    bool m_unloaded = false;
    // Set while the program itself moves the list selections, which are no user's click.
    bool m_quiet = false;

    QTreeWidget* m_fieldList = nullptr;
    QTreeWidget* m_rowList = nullptr;
    QGroupBox* m_rowGroup = nullptr;
    QLineEdit* m_valueEdit = nullptr;
    QToolButton* m_keyWordButton = nullptr;
    QComboBox* m_operatorCombo = nullptr;
    QLabel* m_valueLabel = nullptr;
    QLabel* m_operatorLabel = nullptr;
    QGroupBox* m_linkGroup = nullptr;
    QComboBox* m_linkCombo = nullptr;
    QLabel* m_linkLabel = nullptr;
    QToolButton* m_insertButton = nullptr;
    QToolButton* m_changeButton = nullptr;
    QToolButton* m_removeButton = nullptr;
    QToolButton* m_clearButton = nullptr;
    QPushButton* m_testButton = nullptr;
    QPushButton* m_applyButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QMenu* m_booleanKeyWordMenu = nullptr;
    QMenu* m_keyWordMenu = nullptr;
};

} // namespace lw
