// The document window's merge fields, attachment rows and data source.
#include "document/FrmMail.h"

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
#include "shell/MdiMenu.h"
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

using text::LoadResString;

QString FrmMail::selectedPlaceHolder() const
{
    const QList<QListWidgetItem*> selected = m_lstFields->selectedItems();
    return selected.isEmpty() ? QString() : "[" + selected.first()->text() + "]";
}

void FrmMail::lstFields_DblClick()
{
    const QString placeHolder = selectedPlaceHolder();
    if (!placeHolder.isEmpty())
        replaceBodySelection(placeHolder);
}

void FrmMail::insertIntoBox(QLineEdit* box)
{
    const QString placeHolder = selectedPlaceHolder();
    if (placeHolder.isEmpty() || !box->isEnabled())
        return;
    box->insert(placeHolder); // the document takes it from the box
}

void FrmMail::MergeTextWithFromName()
{
    insertIntoBox(m_txtFromName);
}

void FrmMail::MergeTextWithFrom()
{
    insertIntoBox(m_txtFromMail);
}

void FrmMail::MergeTextWithSubject()
{
    insertIntoBox(m_txtSubject);
}

void FrmMail::MergeTextWithAttachment()
{
    const QString placeHolder = selectedPlaceHolder();
    if (!placeHolder.isEmpty())
        AddAttachment(placeHolder, false, true);
}

void FrmMail::cmdSelAttachment_Click()
{
    SettingsRecord& s = mdVar();
    // Attachments usually lie beside the document; a document not saved yet starts where the
    // last file was chosen, and never in the program's own temporary folder.
    const QString folder = m_document->hasFile() ? GetFilePath(m_document->filePath())
                     : !s.g_strLastPath.isEmpty()            ? GetFilePath(s.g_strLastPath)
                                                              : QDir::homePath();
    const QString path = Prompter::instance().openFileName(
        text::withoutAccessKey(LoadResString(171)), folder, LoadResString(253) + "(*.*) (*)");
    if (path.isEmpty())
        return;
    s.g_strLastPath = path;
    AddAttachment(path, false, false);
}

void FrmMail::lstAttachment_MouseDown(const QPoint& at)
{
    QTreeWidgetItem* row = m_lstAttachment->itemAt(at);
    if (!row)
        return;
    m_lstAttachment->setCurrentItem(row);
    const SettingsRecord& s = mdVar();
    if (row->text(3) == QLatin1String("1") || !s.g_isUseDynamicAttachment || s.g_isIntegration || !m_main)
        return;
    const bool dynamic = row->text(2) == QLatin1String("1");
    QMenu* menu = m_main->attachmentMenu();
    menu->actions().value(0)->setEnabled(!dynamic);
    menu->actions().value(1)->setEnabled(dynamic);
    menu->popup(m_lstAttachment->viewport()->mapToGlobal(at));
}

int FrmMail::currentAttachmentRow() const
{
    QTreeWidgetItem* row = m_lstAttachment->currentItem();
    return row ? m_lstAttachment->indexOfTopLevelItem(row) : -1;
}

void FrmMail::removeSelectedAttachment()
{
    m_document->removeAttachment(currentAttachmentRow());
}

void FrmMail::SetAttachmentDynamicOrNot(bool isDynamic)
{
    m_document->setAttachmentDynamic(currentAttachmentRow(), isDynamic);
}

bool FrmMail::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_lstAttachment && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace)
            removeSelectedAttachment();
    }
    return QWidget::eventFilter(watched, event);
}

void FrmMail::AddAttachment(const QString& strFilePath, bool isDyn, bool isMerge)
{
    const int index = m_document->addAttachment(strFilePath, isDyn, isMerge);
    m_lstAttachment->setCurrentItem(m_lstAttachment->topLevelItem(index));
}

void FrmMail::showAttachments()
{
    const int current = currentAttachmentRow();
    m_lstAttachment->clear();
    for (const MailAttachment& a : m_document->attachments()) {
        auto* row = new QTreeWidgetItem(m_lstAttachment);
        row->setText(0, a.name());
        row->setText(1, a.path);
        row->setText(2, a.isDynamic ? QStringLiteral("1") : QStringLiteral("0"));
        row->setText(3, a.isMerged ? QStringLiteral("1") : QStringLiteral("0"));
        const QStyle::StandardPixmap icon =
            a.isMerged ? QStyle::SP_FileLinkIcon : (a.isDynamic ? QStyle::SP_FileDialogContentsView : QStyle::SP_FileIcon);
        row->setIcon(0, style()->standardIcon(icon));
        row->setToolTip(0, a.path);
    }
    const int count = m_lstAttachment->topLevelItemCount();
    if (count > 0)
        m_lstAttachment->setCurrentItem(m_lstAttachment->topLevelItem(qBound(0, current, count - 1)));
}

MailDocumentData FrmMail::documentData() const
{
    return m_document->data();
}

QString FrmMail::signName() const
{
    return m_txtSignName->text();
}

void FrmMail::setSignName(const QString& name)
{
    m_txtSignName->setText(name);
}

QString FrmMail::SearchHeader(const QString& strText)
{
    MailDocumentData doc = m_document->data();
    const SearchHeaderResult read = lw::SearchHeader(strText, doc, SearchHeaderOptions::fromSettings(mdVar()));
    m_document->setData(doc);
    showDocument();
    if (!read.unreadEntries.isEmpty())
        Prompter::tell(unreadEntriesMessage(read.unreadEntries), Prompter::Icon::Exclamation);
    if (read.conditionDropped)
        Prompter::tell(conditionDroppedMessage(), Prompter::Icon::Exclamation);
    if (read.headerRead && !m_document->dataSource().isEmpty())
        showLoadedDataSource(doc);
    return read.body;
}

void FrmMail::showDocument()
{
    const QSignalBlocker quiet(m_document);
    m_showing = true;
    m_txtFromName->setText(m_document->fromName());
    m_txtFromMail->setText(m_document->fromMail());
    m_txtSubject->setText(m_document->subject());
    const int priority = int(m_document->priority());
    if (priority >= 0 && priority < m_cmbPriority->count())
        m_cmbPriority->setCurrentIndex(priority);
    m_chkIsNotHtml->setChecked(!m_document->isHtml());
    m_chkReceipt->setChecked(m_document->isReceiptRequested());
    m_showing = false;
    showAttachments();
}

void FrmMail::showLoadedDataSource(const MailDocumentData& doc)
{
    const QString result = TestQuery(doc.m_strDatabasePath, doc.m_strDatabaseTable, doc.m_strDatabaseFields,
                                     condition::GetSqlCondition(doc.m_strCryptedCondition));
    const LoadedDataSource loaded = LoadedDataSource::fromTestResult(doc, result);
    if (!loaded.warning.isEmpty())
        Prompter::tell(loaded.warning, Prompter::Icon::Exclamation, loaded.warningTitle);
    if (!loaded.isShown)
        return;
    m_document->setMergeFields({});
    LoadDatabaseFields(doc.m_strDatabasePath, doc.m_strDatabaseTable); // a failure leaves the list empty
    showDataSource();
}

bool FrmMail::LoadDatabaseFields(const QString& strDbPath, const QString& strTableName, QString* error)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto names = datasource::recipientFields(strDbPath, strTableName, error);
    if (names)
        m_document->setMergeFields(m_document->mergeFields() + *names);
    QApplication::restoreOverrideCursor();
    return names.has_value();
}

void FrmMail::showMergeFields()
{
    m_lstFields->clear();
    m_lstFields->addItems(m_document->mergeFields());
}

void FrmMail::showDataSource()
{
    const MailDocument::DataSource source = m_document->dataSource();
    m_lblDataSource->setText(datasource::dataSourceCaption(source.databasePath, source.table, source.emailField));
    m_lblDataSource->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255);"));
    m_lblDataSource->show();
    showConditionMark();
    m_lblFieldsSel->show();
    m_lstFields->show();
}

void FrmMail::showConditionMark()
{
    const QString sql = m_document->condition().sql;
    m_lblIsCondition->setToolTip(sql);
    m_lblIsCondition->setVisible(!sql.isEmpty());
}

} // namespace lw
