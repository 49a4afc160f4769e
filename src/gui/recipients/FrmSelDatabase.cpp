#include "recipients/FrmSelDatabase.h"

#include "common/PathHelpers.h"
#include "common/ProgramFolder.h"
#include "common/Prompter.h"
#include "common/TextLoader.h"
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

QPointer<FrmSelDatabase> g_instance;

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

class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

template <typename W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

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

FrmSelDatabase* FrmSelDatabase::showFor(MailDocument* document, QWidget* owner)
{
    if (!document)
        return nullptr;
    FrmSelDatabase* dialog = g_instance;
    if (!dialog) {
        dialog = new FrmSelDatabase(owner);
        g_instance = dialog;
        dialog->attach(document);
        dialog->Form_Load();
    } else if (dialog->m_fMail != document) {
        // What the dialog shows belongs to the other document; this one gets its own state.
        dialog->giveBackDocumentFields();
        dialog->attach(document);
        dialog->Form_Load();
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

FrmSelDatabase* FrmSelDatabase::current()
{
    return g_instance;
}

FrmSelDatabase::FrmSelDatabase(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSelDatabase"));
    setModal(false);
    buildControls();
}

FrmSelDatabase::~FrmSelDatabase() = default;

void FrmSelDatabase::buildControls()
{
    auto* root = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;

    m_frDatabase = named(new QGroupBox(this), "frDatabase");
    auto* browse = new QVBoxLayout(m_frDatabase);
    m_objDrive = named(new QComboBox(m_frDatabase), "objDrive");
    fillDriveList();
    m_dirModel = new QFileSystemModel(this);
    m_dirModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_dirModel->setRootPath(QDir::rootPath());
    m_objDir = named(new QTreeView(m_frDatabase), "objDir");
    m_objDir->setModel(m_dirModel);
    m_objDir->setHeaderHidden(true);
    for (int column = 1; column < m_dirModel->columnCount(); ++column)
        m_objDir->setColumnHidden(column, true);
    m_fileModel = new QFileSystemModel(this);
    // The name patterns apply to files only: folders stay, and FolderFiles hides them.
    m_fileModel->setFilter(QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot);
    m_fileModel->setNameFilters(datasource::databaseFilePatterns());
    m_fileModel->setNameFilterDisables(false);
    m_folderFiles = new FolderFiles(m_fileModel, this);
    m_objFile = named(new QListView(m_frDatabase), "objFile");
    m_objFile->setModel(m_folderFiles);
    m_objFile->setSelectionMode(QAbstractItemView::SingleSelection);
    browse->addWidget(m_objDrive);
    browse->addWidget(m_objDir, 3);
    browse->addWidget(m_objFile, 2);
    lists->addWidget(m_frDatabase, 3);

    m_frTable = named(new QGroupBox(this), "frTable");
    auto* tables = new QVBoxLayout(m_frTable);
    m_lstTable = named(new QListWidget(m_frTable), "lstTable");
    tables->addWidget(m_lstTable);
    lists->addWidget(m_frTable, 2);

    m_frField = named(new QGroupBox(this), "frField");
    auto* fields = new QVBoxLayout(m_frField);
    m_lstFields = named(new QListWidget(m_frField), "lstFields");
    fields->addWidget(m_lstFields);
    lists->addWidget(m_frField, 2);
    root->addLayout(lists, 1);

    auto* bottom = new QHBoxLayout;
    m_lblSelDataBase = named(new QLabel(this), "lblSelDataBase");
    m_lblIsCondition = named(new QLabel(this), "lblIsCondition");
    QFont bold = font();
    bold.setBold(true);
    m_lblSelDataBase->setFont(bold);
    m_lblIsCondition->setFont(bold);
    QPalette blue = m_lblSelDataBase->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    m_lblSelDataBase->setPalette(blue);
    QPalette red = m_lblIsCondition->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    m_lblIsCondition->setPalette(red);
    m_lblIsCondition->hide();
    m_cmdApply = named(new QPushButton(this), "cmdApply");
    m_cmdApply->setEnabled(false);
    m_cmdApply->setAutoDefault(false);
    m_cmdCancel = named(new QPushButton(this), "cmdCancel");
    m_cmdCancel->setAutoDefault(false);
    bottom->addWidget(m_lblSelDataBase);
    bottom->addWidget(m_lblIsCondition);
    bottom->addStretch();
    bottom->addWidget(m_cmdApply);
    bottom->addWidget(m_cmdCancel);
    root->addLayout(bottom);
    resize(780, 440);

    connect(m_objDrive, &QComboBox::activated, this, [this] { objDrive_Change(); });
    // Folders are read in the background: keep the current one in sight while the folders
    // above it arrive, without pulling the view back when the user opens others.
    connect(m_dirModel, &QFileSystemModel::directoryLoaded, this, [this](const QString& loaded) {
        const QString above = loaded.endsWith(QLatin1Char('/')) ? loaded : loaded + QLatin1Char('/');
        if (m_folder == loaded || m_folder.startsWith(above))
            m_objDir->scrollTo(m_objDir->currentIndex(), QAbstractItemView::PositionAtCenter);
    });
    connect(m_objDir->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& folder) {
                if (m_movingFolder || !folder.isValid() || m_dirModel->filePath(folder) == m_folder)
                    return;
                m_folder = m_dirModel->filePath(folder);
                objDir_Change();
            });
    // Selection, not the current item: a list that merely takes the focus must not open a file.
    connect(m_objFile->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!clickedFile().isEmpty())
            objFile_Click();
    });
    connect(m_lstTable, &QListWidget::itemSelectionChanged, this, [this] {
        if (!selectedTable().isEmpty())
            lstTable_Click();
    });
    // A click on the field already chosen chooses it again, which also drops a carried condition.
    connect(m_lstFields, &QListWidget::itemSelectionChanged, this, [this] { lstFields_Click(); });
    connect(m_lstFields, &QListWidget::itemClicked, this, [this] { lstFields_Click(); });
    connect(m_lstFields, &QListWidget::itemDoubleClicked, this, [this] { lstFields_DblClick(); });
    connect(m_cmdApply, &QPushButton::clicked, this, [this] { cmdApply_Click(); });
    connect(m_cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

void FrmSelDatabase::fillDriveList()
{
    QStringList roots{QDir::rootPath()};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady() && QFileInfo(volume.rootPath()).isDir())
            roots.append(volume.rootPath());
    }
    roots.removeDuplicates();
    roots.sort();
    m_objDrive->addItems(roots);
}

void FrmSelDatabase::ApplyLangSelDatabase()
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

void FrmSelDatabase::attach(MailDocument* document)
{
    disconnect(m_documentGone);
    m_fMail = document;
    // Apply must never write into a closed document: the dialog goes with it. The document is
    // already half destroyed here, so it is not touched again.
    m_documentGone = connect(document, &QObject::destroyed, this, [this] {
        m_fMail = nullptr;
        unload(false);
    });
}

void FrmSelDatabase::Form_Load()
{
    ApplyLangSelDatabase();
    m_documentFieldsBefore = documentFields(m_fMail);
    m_documentFieldsChanged = false;
    m_quiet = true;
    // Browsing starts from the document's own folder, or from the last place when the
    // document has no source or its folder is gone.
    const bool hasSource = m_fMail && !m_fMail->dataSource().isEmpty();
    const QString sourceFolder = hasSource ? GetFilePath(m_fMail->dataSource().databasePath) : QString();
    if (sourceFolder.isEmpty() || !QFileInfo(sourceFolder).isDir())
        restoreLastPlace();
    if (hasSource)
        reselect(*m_fMail);
    m_quiet = false;
}

void FrmSelDatabase::restoreLastPlace()
{
    QString drive = reg::LastDrive.read();
    if (!isVolumeRoot(drive))
        drive = volumeOf(programFolder());
    QString folder = reg::LastDir.read();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = drive;
    moveToFolder(folder);
}

void FrmSelDatabase::reselect(const MailDocument& document)
{
    const MailDocument::DataSource source = document.dataSource();
    const MailDocument::Condition condition = document.condition();
    const QString path = source.databasePath;
    const QString folder = GetFilePath(path);
    // A file of the same name elsewhere is another database: without its folder nothing of
    // the source can be found.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    moveToFolder(folder);

    const QString fileName = GetFileName(path);
    if (!datasource::isDatabaseFileName(fileName) ||
        !QDir(m_folder).entryList(QDir::Files | QDir::NoDotAndDotDot).contains(fileName))
        return;
    const QModelIndex file =
        m_folderFiles->mapFromSource(m_fileModel->index(QDir(m_folder).filePath(fileName)));
    if (!file.isValid())
        return;
    m_objFile->selectionModel()->setCurrentIndex(file, QItemSelectionModel::ClearAndSelect);
    m_objFile->scrollTo(file);

    if (QListWidgetItem* table = exactItem(m_lstTable, source.table))
        m_lstTable->setCurrentItem(table);
    if (QListWidgetItem* field = exactItem(m_lstFields, source.emailField))
        m_lstFields->setCurrentItem(field);

    if (!selectedField().isEmpty() && !condition.stored.isEmpty()) {
        m_strCryptedCondition = condition.stored;
        m_strCondition = condition.sql;
        m_lblIsCondition->setToolTip(m_strCondition);
        m_lblIsCondition->show();
    }
}

void FrmSelDatabase::moveToFolder(const QString& folder)
{
    m_folder = QDir::cleanPath(QDir(folder).absolutePath());
    const QModelIndex index = m_dirModel->index(m_folder);
    m_movingFolder = true;
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        m_objDir->expand(parent);
    m_objDir->setCurrentIndex(index);
    m_objDir->scrollTo(index, QAbstractItemView::PositionAtCenter);
    m_movingFolder = false;
    objDir_Change();
}

void FrmSelDatabase::syncDrive()
{
    const QString drive = volumeOf(m_folder);
    int index = m_objDrive->findText(drive);
    if (index < 0) {
        m_objDrive->addItem(drive);
        index = m_objDrive->count() - 1;
    }
    m_objDrive->setCurrentIndex(index);
}

QString FrmSelDatabase::currentDrive() const
{
    return m_objDrive->currentText();
}

QString FrmSelDatabase::selectedFile() const
{
    // The file last clicked in this folder, kept apart from the view's selection, which the
    // background reading of folders may take away for a moment.
    return m_strDbFile.isEmpty() ? QString() : QFileInfo(m_strDbFile).fileName();
}

QString FrmSelDatabase::clickedFile() const
{
    const QModelIndexList selected = m_objFile->selectionModel()->selectedIndexes();
    for (const QModelIndex& index : selected) {
        if (index.isValid() && index.parent() == m_objFile->rootIndex())
            return m_fileModel->fileName(m_folderFiles->mapToSource(index));
    }
    return {};
}

QString FrmSelDatabase::selectedTable() const
{
    return selectedText(m_lstTable);
}

QString FrmSelDatabase::selectedField() const
{
    return selectedText(m_lstFields);
}

void FrmSelDatabase::objDrive_Change()
{
    const QString drive = currentDrive();
    // A volume that cannot be read leaves the lists where they were.
    if (!QFileInfo(drive).isDir() || !QFileInfo(drive).isReadable()) {
        syncDrive();
        return;
    }
    moveToFolder(drive);
}

void FrmSelDatabase::objDir_Change()
{
    syncDrive();
    m_fileModel->setRootPath(m_folder);
    const QModelIndex folder = m_fileModel->index(m_folder);
    static_cast<FolderFiles*>(m_folderFiles)->setFolder(folder);
    m_objFile->setRootIndex(m_folderFiles->mapFromSource(folder));
    m_objFile->selectionModel()->clear();
    resetChoice(Changed::Folder);
}

void FrmSelDatabase::resetChoice(Changed what)
{
    m_strCondition.clear();
    m_strCryptedCondition.clear();
    m_lblIsCondition->hide();
    m_cmdApply->setEnabled(false);
    // The chosen field is gone with any change above it, so its caption goes too.
    m_lblSelDataBase->clear();
    {
        const QSignalBlocker quiet(m_lstFields);
        m_lstFields->clear();
    }
    if (what != Changed::Table) {
        const QSignalBlocker quiet(m_lstTable);
        m_lstTable->clear();
    }
    if (what == Changed::Folder)
        m_strDbFile.clear();
    if (what == Changed::Table && m_fMail) {
        m_fMail->setMergeFields({});
        m_documentFieldsChanged = true;
    }
}

void FrmSelDatabase::objFile_Click()
{
    QString error;
    std::optional<QStringList> tables;
    {
        const WaitCursor wait;
        resetChoice(Changed::File);
        m_strDbFile = QDir(m_folder).filePath(clickedFile());
        tables = datasource::recipientTables(m_strDbFile, &error);
        if (tables)
            m_lstTable->addItems(*tables);
    }
    if (!tables)
        tellFailure(error);
}

void FrmSelDatabase::lstTable_Click()
{
    const QString table = selectedTable();
    QString error;
    std::optional<QStringList> fields;
    {
        const WaitCursor wait;
        resetChoice(Changed::Table);
        fields = datasource::recipientFields(m_strDbFile, table, &error);
        if (fields) {
            m_lstFields->addItems(*fields);
            // The document lists the columns as soon as the table is chosen.
            if (m_fMail)
                m_fMail->setMergeFields(m_fMail->mergeFields() + *fields);
        }
    }
    if (!fields)
        tellFailure(error);
}

void FrmSelDatabase::lstFields_Click()
{
    const QString field = selectedField();
    if (field.isEmpty())
        return;
    m_lblSelDataBase->setText(text::LoadResString(190) + QLatin1Char(' ') + field);
    m_strCondition.clear();
    m_strCryptedCondition.clear();
    m_lblIsCondition->hide();
    m_cmdApply->setEnabled(true);
}

void FrmSelDatabase::lstFields_DblClick()
{
    lstFields_Click();
    cmdApply_Click();
}

void FrmSelDatabase::cmdApply_Click()
{
    MailDocument* document = m_fMail;
    const QString file = selectedFile();
    const QString table = selectedTable();
    const QString field = selectedField();
    if (!document || !m_cmdApply->isEnabled() || file.isEmpty() || table.isEmpty() || field.isEmpty())
        return;

    // The data source is part of the document's file: the document marks itself changed.
    document->setDataSource({QDir(m_folder).filePath(file), table, field}, {m_strCondition, m_strCryptedCondition});

    // Remembering the place is a convenience; a refused write changes nothing else.
    reg::LastDrive.write(currentDrive());
    reg::LastDir.write(m_folder);
    unload(true);
}

void FrmSelDatabase::cmdCancel_Click()
{
    unload(false);
}

void FrmSelDatabase::reject()
{
    unload(false);
}

void FrmSelDatabase::unload(bool applied)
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

void FrmSelDatabase::giveBackDocumentFields()
{
    // Columns of a table the user did not apply would offer place-holders that never merge.
    if (!m_documentFieldsChanged || !m_fMail)
        return;
    m_fMail->setMergeFields(m_documentFieldsBefore);
    m_documentFieldsChanged = false;
}

void FrmSelDatabase::tellFailure(const QString& error) const
{
    if (!m_quiet)
        Prompter::tell(error, Prompter::Icon::Exclamation);
}

} // namespace lw
