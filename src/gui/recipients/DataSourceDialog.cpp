#include "recipients/DataSourceDialog.h"

#include "common/NamedWidget.h"
#include "common/PathHelpers.h"
#include "common/ProgramFolder.h"
#include "common/Prompter.h"
#include "common/TextLoader.h"
#include "common/WaitCursor.h"
#include "common/WindowStacking.h"
#include "document/MailDocument.h"
#include "recipients/DataSourceCatalog.h"
#include "settings/RegistryValues.h"
#include "text/TextTable.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

namespace lw {
namespace {

QPointer<DataSourceDialog> g_instance;

// The files of one folder. The file model keeps the folders above and beside them; letting its
// own filter drop those folders would make it drop and re-add the whole branch as folders are
// read, and the chosen file with it.
class FolderFiles : public QSortFilterProxyModel
{
public:
    explicit FolderFiles(QFileSystemModel* files, QObject* parent)
        : QSortFilterProxyModel(parent)
        , m_files(files)
    {
        setSourceModel(files);
    }

    void setFolder(const QModelIndex& folder)
    {
        m_folder = folder;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        return parent != m_folder || !m_files->isDir(m_files->index(row, 0, parent));
    }

private:
    QFileSystemModel* m_files;
    QPersistentModelIndex m_folder;
};

QString selectedText(const QListWidget* list)
{
    const QList<QListWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text();
}

// Names are compared exactly, letter case included: a near miss is not the same source.
QListWidgetItem* exactItem(const QListWidget* list, const QString& text)
{
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->text() == text)
            return list->item(row);
    }
    return nullptr;
}

QString volumeOf(const QString& path)
{
    const QStorageInfo volume(path);
    return volume.isValid() ? volume.rootPath() : QDir::rootPath();
}

// A remembered drive is usable when it is still the root of a mounted volume: an unmounted
// mount point is only an empty folder of another volume.
bool isVolumeRoot(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return false;
    return volumeOf(path) == QDir::cleanPath(QDir(path).absolutePath());
}

QStringList documentFields(const MailDocument* document)
{
    return document ? document->mergeFields() : QStringList();
}

} // namespace

DataSourceDialog* DataSourceDialog::showFor(MailDocument* document, QWidget* owner)
{
    if (!document)
        return nullptr;
    DataSourceDialog* dialog = g_instance;
    if (!dialog) {
        dialog = new DataSourceDialog(owner);
        g_instance = dialog;
        dialog->attach(document);
        dialog->load();
    } else if (dialog->m_document != document) {
        // What the dialog shows belongs to the other document; this one gets its own state.
        dialog->giveBackDocumentFields();
        dialog->attach(document);
        dialog->load();
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

DataSourceDialog* DataSourceDialog::current()
{
    return g_instance;
}

DataSourceDialog::DataSourceDialog(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSelDatabase"));
    setModal(false);
    buildControls();
}

DataSourceDialog::~DataSourceDialog() = default;

void DataSourceDialog::buildControls()
{
    auto* root = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;

    m_databaseFrame = named(new QGroupBox(this), "frDatabase");
    auto* browse = new QVBoxLayout(m_databaseFrame);
    m_driveList = named(new QComboBox(m_databaseFrame), "objDrive");
    fillDriveList();
    m_dirModel = new QFileSystemModel(this);
    m_dirModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_dirModel->setRootPath(QDir::rootPath());
    m_folderList = named(new QTreeView(m_databaseFrame), "objDir");
    m_folderList->setModel(m_dirModel);
    m_folderList->setHeaderHidden(true);
    for (int column = 1; column < m_dirModel->columnCount(); ++column)
        m_folderList->setColumnHidden(column, true);
    m_fileModel = new QFileSystemModel(this);
    // The name patterns apply to files only: folders stay, and FolderFiles hides them.
    m_fileModel->setFilter(QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot);
    m_fileModel->setNameFilters(datasource::databaseFilePatterns());
    m_fileModel->setNameFilterDisables(false);
    m_folderFiles = new FolderFiles(m_fileModel, this);
    m_fileList = named(new QListView(m_databaseFrame), "objFile");
    m_fileList->setModel(m_folderFiles);
    m_fileList->setSelectionMode(QAbstractItemView::SingleSelection);
    browse->addWidget(m_driveList);
    browse->addWidget(m_folderList, 3);
    browse->addWidget(m_fileList, 2);
    lists->addWidget(m_databaseFrame, 3);

    m_tableFrame = named(new QGroupBox(this), "frTable");
    auto* tables = new QVBoxLayout(m_tableFrame);
    m_tableList = named(new QListWidget(m_tableFrame), "lstTable");
    tables->addWidget(m_tableList);
    lists->addWidget(m_tableFrame, 2);

    m_fieldFrame = named(new QGroupBox(this), "frField");
    auto* fields = new QVBoxLayout(m_fieldFrame);
    m_fieldList = named(new QListWidget(m_fieldFrame), "lstFields");
    fields->addWidget(m_fieldList);
    lists->addWidget(m_fieldFrame, 2);
    root->addLayout(lists, 1);

    auto* bottom = new QHBoxLayout;
    m_databaseLabel = named(new QLabel(this), "lblSelDataBase");
    m_conditionLabel = named(new QLabel(this), "lblIsCondition");
    QFont bold = font();
    bold.setBold(true);
    m_databaseLabel->setFont(bold);
    m_conditionLabel->setFont(bold);
    QPalette blue = m_databaseLabel->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    m_databaseLabel->setPalette(blue);
    QPalette red = m_conditionLabel->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    m_conditionLabel->setPalette(red);
    m_conditionLabel->hide();
    m_applyButton = named(new QPushButton(this), "cmdApply");
    m_applyButton->setEnabled(false);
    m_applyButton->setAutoDefault(false);
    m_cancelButton = named(new QPushButton(this), "cmdCancel");
    m_cancelButton->setAutoDefault(false);
    bottom->addWidget(m_databaseLabel);
    bottom->addWidget(m_conditionLabel);
    bottom->addStretch();
    bottom->addWidget(m_applyButton);
    bottom->addWidget(m_cancelButton);
    root->addLayout(bottom);
    resize(780, 440);

    connect(m_driveList, &QComboBox::activated, this, [this] { onDriveChanged(); });
    // Folders are read in the background: keep the current one in sight while the folders
    // above it arrive, without pulling the view back when the user opens others.
    connect(m_dirModel, &QFileSystemModel::directoryLoaded, this, [this](const QString& loaded) {
        const QString above = loaded.endsWith(QLatin1Char('/')) ? loaded : loaded + QLatin1Char('/');
        if (m_folder == loaded || m_folder.startsWith(above))
            m_folderList->scrollTo(m_folderList->currentIndex(), QAbstractItemView::PositionAtCenter);
    });
    connect(m_folderList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& folder) {
                if (m_movingFolder || !folder.isValid() || m_dirModel->filePath(folder) == m_folder)
                    return;
                m_folder = m_dirModel->filePath(folder);
                onFolderChanged();
            });
    // Selection, not the current item: a list that merely takes the focus must not open a file.
    connect(m_fileList->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!clickedFile().isEmpty())
            onFileClicked();
    });
    connect(m_tableList, &QListWidget::itemSelectionChanged, this, [this] {
        if (!selectedTable().isEmpty())
            onTableClicked();
    });
    // A click on the field already chosen chooses it again, which also drops a carried condition.
    connect(m_fieldList, &QListWidget::itemSelectionChanged, this, [this] { onFieldClicked(); });
    connect(m_fieldList, &QListWidget::itemClicked, this, [this] { onFieldClicked(); });
    connect(m_fieldList, &QListWidget::itemDoubleClicked, this, [this] { applyOnField(); });
    connect(m_applyButton, &QPushButton::clicked, this, [this] { apply(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
}

void DataSourceDialog::fillDriveList()
{
    QStringList roots{QDir::rootPath()};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady() && QFileInfo(volume.rootPath()).isDir())
            roots.append(volume.rootPath());
    }
    roots.removeDuplicates();
    roots.sort();
    m_driveList->addItems(roots);
}

void DataSourceDialog::retranslateUi()
{
    applyTexts(this, {
                         {nullptr, 187, TextBinding::Target::WindowTitle},
                         {"frDatabase", 182},
                         {"frTable", 183},
                         {"frField", 184},
                         {"lblIsCondition", 384},
                         {"cmdApply", 185},
                         {"cmdCancel", 186},
                     });
}

void DataSourceDialog::attach(MailDocument* document)
{
    disconnect(m_documentGone);
    m_document = document;
    // Apply must never write into a closed document: the dialog goes with it. The document is
    // already half destroyed here, so it is not touched again.
    m_documentGone = connect(document, &QObject::destroyed, this, [this] {
        m_document = nullptr;
        unload(false);
    });
}

void DataSourceDialog::load()
{
    retranslateUi();
    // The dialog stays in sight above the document while the user browses.
    setWindowOnTop(this);
    m_documentFieldsBefore = documentFields(m_document);
    m_documentFieldsChanged = false;
    m_quiet = true;
    // Browsing starts from the document's own folder, or from the last place when the
    // document has no source or its folder is gone.
    const bool hasSource = m_document && !m_document->dataSource().isEmpty();
    const QString sourceFolder = hasSource ? folderOf(m_document->dataSource().databasePath) : QString();
    if (sourceFolder.isEmpty() || !QFileInfo(sourceFolder).isDir())
        restoreLastPlace();
    if (hasSource)
        reselect(*m_document);
    m_quiet = false;
}

void DataSourceDialog::restoreLastPlace()
{
    QString drive = reg::LastDrive.read();
    if (!isVolumeRoot(drive))
        drive = volumeOf(programFolder());
    QString folder = reg::LastDir.read();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = drive;
    moveToFolder(folder);
}

void DataSourceDialog::reselect(const MailDocument& document)
{
    const MailDocument::DataSource source = document.dataSource();
    const MailDocument::Condition condition = document.condition();
    const QString path = source.databasePath;
    const QString folder = folderOf(path);
    // A file of the same name elsewhere is another database: without its folder nothing of
    // the source can be found.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    moveToFolder(folder);

    const QString fileName = fileNameOf(path);
    if (!datasource::isDatabaseFileName(fileName) ||
        !QDir(m_folder).entryList(QDir::Files | QDir::NoDotAndDotDot).contains(fileName))
        return;
    const QModelIndex file =
        m_folderFiles->mapFromSource(m_fileModel->index(QDir(m_folder).filePath(fileName)));
    if (!file.isValid())
        return;
    m_fileList->selectionModel()->setCurrentIndex(file, QItemSelectionModel::ClearAndSelect);
    m_fileList->scrollTo(file);

    if (QListWidgetItem* table = exactItem(m_tableList, source.table))
        m_tableList->setCurrentItem(table);
    if (QListWidgetItem* field = exactItem(m_fieldList, source.emailField))
        m_fieldList->setCurrentItem(field);

    if (!selectedField().isEmpty() && !condition.stored.isEmpty()) {
        m_storedCondition = condition.stored;
        m_sqlCondition = condition.sql;
        m_conditionLabel->setToolTip(m_sqlCondition);
        m_conditionLabel->show();
    }
}

void DataSourceDialog::moveToFolder(const QString& folder)
{
    m_folder = QDir::cleanPath(QDir(folder).absolutePath());
    const QModelIndex index = m_dirModel->index(m_folder);
    m_movingFolder = true;
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        m_folderList->expand(parent);
    m_folderList->setCurrentIndex(index);
    m_folderList->scrollTo(index, QAbstractItemView::PositionAtCenter);
    m_movingFolder = false;
    onFolderChanged();
}

void DataSourceDialog::syncDrive()
{
    const QString drive = volumeOf(m_folder);
    int index = m_driveList->findText(drive);
    if (index < 0) {
        m_driveList->addItem(drive);
        index = m_driveList->count() - 1;
    }
    m_driveList->setCurrentIndex(index);
}

QString DataSourceDialog::currentDrive() const
{
    return m_driveList->currentText();
}

QString DataSourceDialog::selectedFile() const
{
    // The file last clicked in this folder, kept apart from the view's selection, which the
    // background reading of folders may take away for a moment.
    return m_databaseFile.isEmpty() ? QString() : QFileInfo(m_databaseFile).fileName();
}

QString DataSourceDialog::clickedFile() const
{
    const QModelIndexList selected = m_fileList->selectionModel()->selectedIndexes();
    for (const QModelIndex& index : selected) {
        if (index.isValid() && index.parent() == m_fileList->rootIndex())
            return m_fileModel->fileName(m_folderFiles->mapToSource(index));
    }
    return {};
}

QString DataSourceDialog::selectedTable() const
{
    return selectedText(m_tableList);
}

QString DataSourceDialog::selectedField() const
{
    return selectedText(m_fieldList);
}

void DataSourceDialog::onDriveChanged()
{
    const QString drive = currentDrive();
    // A volume that cannot be read leaves the lists where they were.
    if (!QFileInfo(drive).isDir() || !QFileInfo(drive).isReadable()) {
        syncDrive();
        return;
    }
    moveToFolder(drive);
}

void DataSourceDialog::onFolderChanged()
{
    syncDrive();
    m_fileModel->setRootPath(m_folder);
    const QModelIndex folder = m_fileModel->index(m_folder);
    static_cast<FolderFiles*>(m_folderFiles)->setFolder(folder);
    m_fileList->setRootIndex(m_folderFiles->mapFromSource(folder));
    m_fileList->selectionModel()->clear();
    resetChoice(Changed::Folder);
}

void DataSourceDialog::resetChoice(Changed what)
{
    m_sqlCondition.clear();
    m_storedCondition.clear();
    m_conditionLabel->hide();
    m_applyButton->setEnabled(false);
    // The chosen field is gone with any change above it, so its caption goes too.
    m_databaseLabel->clear();
    {
        const QSignalBlocker quiet(m_fieldList);
        m_fieldList->clear();
    }
    if (what != Changed::Table) {
        const QSignalBlocker quiet(m_tableList);
        m_tableList->clear();
    }
    if (what == Changed::Folder)
        m_databaseFile.clear();
    if (what == Changed::Table && m_document) {
        m_document->setMergeFields({});
        m_documentFieldsChanged = true;
    }
}

void DataSourceDialog::onFileClicked()
{
    QString error;
    std::optional<QStringList> tables;
    {
        const WaitCursor wait;
        resetChoice(Changed::File);
        m_databaseFile = QDir(m_folder).filePath(clickedFile());
        tables = datasource::recipientTables(m_databaseFile, &error);
        if (tables)
            m_tableList->addItems(*tables);
    }
    if (!tables)
        tellFailure(error);
}

void DataSourceDialog::onTableClicked()
{
    const QString table = selectedTable();
    QString error;
    std::optional<QStringList> fields;
    {
        const WaitCursor wait;
        resetChoice(Changed::Table);
        fields = datasource::recipientFields(m_databaseFile, table, &error);
        if (fields) {
            m_fieldList->addItems(*fields);
            // The document lists the columns as soon as the table is chosen.
            if (m_document)
                m_document->setMergeFields(m_document->mergeFields() + *fields);
        }
    }
    if (!fields)
        tellFailure(error);
}

void DataSourceDialog::onFieldClicked()
{
    const QString field = selectedField();
    if (field.isEmpty())
        return;
    m_databaseLabel->setText(text::loadText(190) + QLatin1Char(' ') + field);
    m_sqlCondition.clear();
    m_storedCondition.clear();
    m_conditionLabel->hide();
    m_applyButton->setEnabled(true);
}

void DataSourceDialog::applyOnField()
{
    onFieldClicked();
    apply();
}

void DataSourceDialog::apply()
{
    MailDocument* document = m_document;
    const QString file = selectedFile();
    const QString table = selectedTable();
    const QString field = selectedField();
    if (!document || !m_applyButton->isEnabled() || file.isEmpty() || table.isEmpty() || field.isEmpty())
        return;

    // The data source is part of the document's file: the document marks itself changed.
    document->setDataSource({QDir(m_folder).filePath(file), table, field}, {m_sqlCondition, m_storedCondition});

    // Remembering the place is a convenience; a refused write changes nothing else.
    reg::LastDrive.write(currentDrive());
    reg::LastDir.write(m_folder);
    unload(true);
}

void DataSourceDialog::cancel()
{
    unload(false);
}

void DataSourceDialog::reject()
{
    unload(false);
}

void DataSourceDialog::unload(bool applied)
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    if (!applied)
        giveBackDocumentFields();
    disconnect(m_documentGone);
    if (g_instance == this)
        g_instance = nullptr;
    QDialog::done(applied ? QDialog::Accepted : QDialog::Rejected);
    deleteLater();
}

void DataSourceDialog::giveBackDocumentFields()
{
    // Columns of a table the user did not apply would offer place-holders that never merge.
    if (!m_documentFieldsChanged || !m_document)
        return;
    m_document->setMergeFields(m_documentFieldsBefore);
    m_documentFieldsChanged = false;
}

void DataSourceDialog::tellFailure(const QString& error)
{
    if (m_quiet)
        return;
    // Off the top level while the message is up, so the message is never hidden behind it.
    setWindowNotOnTop(this);
    Prompter::tell(error, Prompter::Icon::Exclamation);
    setWindowOnTop(this);
}

} // namespace lw
