// The document window's merge fields, attachment rows and data source.
#include "document/MailDocumentWindow.h"

#include "common/PathHelpers.h"
#include "common/ProgramFolder.h"
#include "common/Prompter.h"
#include "document/LoadedDataSource.h"
#include "document/MailDocument.h"
#include "document/MailDocumentReader.h"
#include "recipients/ConditionForms.h"
#include "recipients/DataSourceCatalog.h"
#include "recipients/RecipientsDatabaseTest.h"
#include "settings/SettingsRecord.h"
#include "shell/MainWindow.h"
#include "text/TextTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QStyle>
#include <QTreeWidget>

namespace lw {

using text::loadText;

// Wraps the first selected entry of the field list in square brackets, so a field shown as City
// becomes "[City]". Without a selection the result is an empty string, which the insert methods
// below test for before they touch anything.
QString MailDocumentWindow::selectedPlaceHolder() const
{
    const QList<QListWidgetItem*> selected = m_fieldList->selectedItems();
    return selected.isEmpty() ? QString() : "[" + selected.first()->text() + "]";
}

// With no field selected nothing happens; calling replaceBodySelection with an empty text would
// put nothing in place of whatever the user has selected in the body.
void MailDocumentWindow::insertFieldAtCaret()
{
    const QString placeHolder = selectedPlaceHolder();
    if (!placeHolder.isEmpty())
        replaceBodySelection(placeHolder);
}

// Shared by the sender name, sender address and subject boxes. A disabled box is left as it is,
// because QLineEdit::insert works from code even when the user cannot type there. The insert
// replaces the box's selection or, without one, goes in at its cursor.
void MailDocumentWindow::insertIntoBox(QLineEdit* box)
{
    const QString placeHolder = selectedPlaceHolder();
    if (placeHolder.isEmpty() || !box->isEnabled())
        return;
    box->insert(placeHolder); // the document takes it from the box
}

void MailDocumentWindow::insertFieldIntoFromName()
{
    insertIntoBox(m_fromNameEdit);
}

void MailDocumentWindow::insertFieldIntoFromAddress()
{
    insertIntoBox(m_fromMailEdit);
}

void MailDocumentWindow::insertFieldIntoSubject()
{
    insertIntoBox(m_subjectEdit);
}

// Here the placeholder itself, such as "[File]", is stored as the attachment's path, and the last
// argument marks the row as merged. Such a row gets no menu in onAttachmentListPressed.
void MailDocumentWindow::insertFieldIntoAttachment()
{
    const QString placeHolder = selectedPlaceHolder();
    if (!placeHolder.isEmpty())
        addAttachment(placeHolder, false, true);
}

void MailDocumentWindow::chooseAttachment()
{
    SettingsRecord& s = appSettings();
    // Attachments usually lie beside the document; a document not saved yet starts where the
    // last file was chosen, and never in the program's own temporary folder.
    const QString folder = m_document->hasFile() ? folderOf(m_document->filePath())
                     : !s.m_lastPath.isEmpty()            ? folderOf(s.m_lastPath)
                                                              : QDir::homePath();
    const QString path = Prompter::instance().openFileName(
        text::withoutAccessKey(loadText(171)), folder, loadText(253) + "(*.*) (*)");
    if (path.isEmpty())
        return;
    // Remembered only after a real choice, so a cancelled dialog keeps the earlier folder as the
    // starting point for unsaved documents.
    s.m_lastPath = path;
    addAttachment(path, false, false);
}

void MailDocumentWindow::onAttachmentListPressed(const QPoint& at)
{
    QTreeWidgetItem* row = m_attachmentList->itemAt(at);
    if (!row)
        return;
    // The row under the pointer becomes current before the menu opens, because
    // setAttachmentDynamic and removeSelectedAttachment work on the current row and not on a
    // position.
    m_attachmentList->setCurrentItem(row);
    const SettingsRecord& s = appSettings();
    // Columns 2 and 3 carry the dynamic and merged flags as "1" or "0", written by
    // showAttachments. A merged row has no menu, and neither has any row while the settings rule
    // out dynamic attachments or there is no main window to lend its menu.
    if (row->text(3) == QLatin1String("1") || !s.m_dynamicAttachments || s.m_integration || !m_main)
        return;
    const bool dynamic = row->text(2) == QLatin1String("1");
    QMenu* menu = m_main->attachmentMenu();
    // Only the entry that would change the row is enabled: the first for a row that is not
    // dynamic, the second for one that is.
    menu->actions().value(0)->setEnabled(!dynamic);
    menu->actions().value(1)->setEnabled(dynamic);
    // The position is relative to the list's viewport, as itemAt expects, so it is mapped from
    // there and not from the list, whose header and frame would shift it.
    menu->popup(m_attachmentList->viewport()->mapToGlobal(at));
}

// The row number doubles as the index into the document's attachments, which holds because
// showAttachments adds the rows in the document's order without sorting or skipping. It is -1 when
// no row is current.
int MailDocumentWindow::currentAttachmentRow() const
{
    QTreeWidgetItem* row = m_attachmentList->currentItem();
    return row ? m_attachmentList->indexOfTopLevelItem(row) : -1;
}

void MailDocumentWindow::removeSelectedAttachment()
{
    m_document->removeAttachment(currentAttachmentRow());
}

void MailDocumentWindow::setAttachmentDynamic(bool isDynamic)
{
    m_document->setAttachmentDynamic(currentAttachmentRow(), isDynamic);
}

// Acts when the key is released and still passes the event on, so the list keeps its own key
// handling. Events of other watched objects go straight to the base class.
bool MailDocumentWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_attachmentList && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace)
            removeSelectedAttachment();
    }
    return QWidget::eventFilter(watched, event);
}

// The row is looked up by the index the document returns, so the list must already mirror the
// document's attachments when that call comes back.
void MailDocumentWindow::addAttachment(const QString& strFilePath, bool isDyn, bool isMerge)
{
    const int index = m_document->addAttachment(strFilePath, isDyn, isMerge);
    m_attachmentList->setCurrentItem(m_attachmentList->topLevelItem(index));
}

void MailDocumentWindow::showAttachments()
{
    // Read before the list is cleared, since clearing also drops the current row.
    const int current = currentAttachmentRow();
    m_attachmentList->clear();
    for (const MailAttachment& a : m_document->attachments()) {
        auto* row = new QTreeWidgetItem(m_attachmentList);
        row->setText(0, a.name());
        row->setText(1, a.path);
        row->setText(2, a.isDynamic ? QStringLiteral("1") : QStringLiteral("0"));
        row->setText(3, a.isMerged ? QStringLiteral("1") : QStringLiteral("0"));
        const QStyle::StandardPixmap icon =
            a.isMerged ? QStyle::SP_FileLinkIcon : (a.isDynamic ? QStyle::SP_FileDialogContentsView : QStyle::SP_FileIcon);
        row->setIcon(0, style()->standardIcon(icon));
        row->setToolTip(0, a.path);
    }
    const int count = m_attachmentList->topLevelItemCount();
    // Keeps the selection at the same position after a change. If row 2 was current and two rows
    // remain, the bound gives row 1; if none was current, -1 becomes row 0. An empty list is
    // skipped because its upper bound would be -1.
    if (count > 0)
        m_attachmentList->setCurrentItem(m_attachmentList->topLevelItem(qBound(0, current, count - 1)));
}

MailDocumentData MailDocumentWindow::documentData() const
{
    return m_document->data();
}

QString MailDocumentWindow::signName() const
{
    return m_signNameEdit->text();
}

void MailDocumentWindow::setSignName(const QString& name)
{
    m_signNameEdit->setText(name);
}

// Reads the header into a copy of the document's data, stores the copy back, refreshes the boxes
// and returns the body that follows the header. Problems are reported after the boxes show the new
// values, and the data source is tried last.
QString MailDocumentWindow::readHeader(const QString& strText)
{
    MailDocumentData doc = m_document->data();
    // The qualifier is needed: inside the class the plain name finds this method, which hides the
    // free function.
    const SearchHeaderResult read = lw::readHeader(strText, doc, SearchHeaderOptions::fromSettings(appSettings()));
    // The data source read from the file is shown only once it has been tried below.
    m_showing = true;
    m_document->setData(doc);
    m_showing = false;
    showDocument();
    if (!read.unreadEntries.isEmpty())
        Prompter::tell(unreadEntriesMessage(read.unreadEntries), Prompter::Icon::Exclamation);
    if (read.conditionDropped)
        Prompter::tell(conditionDroppedMessage(), Prompter::Icon::Exclamation);
    if (read.headerRead && !m_document->dataSource().isEmpty())
        showLoadedDataSource(doc);
    return read.body;
}

void MailDocumentWindow::showDocument()
{
    // Filling the boxes can set off their change handlers. The document's signals stay blocked
    // until the method returns, so nothing that listens to it reacts to half-filled boxes; the
    // attachment list is therefore refreshed by a direct call at the end.
    const QSignalBlocker quiet(m_document);
    m_showing = true;
    m_fromNameEdit->setText(m_document->fromName());
    m_fromMailEdit->setText(m_document->fromMail());
    m_subjectEdit->setText(m_document->subject());
    const int priority = int(m_document->priority());
    // A priority the list has no entry for leaves the list's present choice standing.
    if (priority >= 0 && priority < m_priorityCombo->count())
        m_priorityCombo->setCurrentIndex(priority);
    m_plainTextCheck->setChecked(!m_document->isHtml());
    m_receiptCheck->setChecked(m_document->isReceiptRequested());
    m_showing = false;
    showAttachments();
}

// Runs the recipients query with the stored condition and lets the outcome decide what appears.
// The warning and the display are separate decisions: a source can be warned about and still be
// shown.
void MailDocumentWindow::showLoadedDataSource(const MailDocumentData& doc)
{
    const QString result = testRecipientsQuery(doc.m_databasePath, doc.m_databaseTable, doc.m_emailField,
                                     condition::sqlFromStoredCondition(doc.m_storedCondition));
    const LoadedDataSource loaded = LoadedDataSource::fromTestResult(doc, result);
    if (!loaded.warning.isEmpty())
        Prompter::tell(loaded.warning, Prompter::Icon::Exclamation, loaded.warningTitle);
    if (!loaded.isShown)
        return;
    // Emptied first because appendDatabaseFields adds to the existing fields; without this the
    // fields of the previous source would stay in front of the new ones.
    m_document->setMergeFields({});
    appendDatabaseFields(doc.m_databasePath, doc.m_databaseTable); // a failure leaves the list empty
    showDataSource();
}

// Adds the table's fields behind those already there: A and B followed by a table with C give A,
// B, C. On failure the fields stay unchanged, the result is false, and the caller's error pointer,
// which may be left out, is handed to the lookup.
bool MailDocumentWindow::appendDatabaseFields(const QString& strDbPath, const QString& strTableName, QString* error)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto names = datasource::recipientFields(strDbPath, strTableName, error);
    if (names)
        m_document->setMergeFields(m_document->mergeFields() + *names);
    // Override cursors are stacked, so this single restore must be reached on success and failure
    // alike.
    QApplication::restoreOverrideCursor();
    return names.has_value();
}

// Refilling drops the selection, so selectedPlaceHolder returns an empty string until the user
// picks a field again.
void MailDocumentWindow::showMergeFields()
{
    m_fieldList->clear();
    m_fieldList->addItems(m_document->mergeFields());
}

void MailDocumentWindow::showDataSource()
{
    const MailDocument::DataSource source = m_document->dataSource();
    m_dataSourceLabel->setText(datasource::dataSourceCaption(source.databasePath, source.table, source.emailField));
    m_dataSourceLabel->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255);"));
    m_dataSourceLabel->show();
    showConditionMark();
    m_selectedFieldsLabel->show();
    m_fieldList->show();
}

// The mark is visible only while the document has a condition, and its tooltip shows the SQL.
void MailDocumentWindow::showConditionMark()
{
    const QString sql = m_document->condition().sql;
    m_conditionLabel->setToolTip(sql);
    m_conditionLabel->setVisible(!sql.isEmpty());
}

} // namespace lw
