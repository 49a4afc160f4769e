#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>

class QComboBox;
class QFileSystemModel;
class QGroupBox;
class QLabel;
class QListView;
class QListWidget;
class QModelIndex;
class QPushButton;
class QSortFilterProxyModel;
class QTreeView;

namespace lw {

class MailDocument;

// Binds a mail document to its recipients: a database file, a table or saved query of it, and
// the field that holds the e-mail addresses. One modeless instance serves the whole program;
// it writes into its document only on Apply, and every opening starts afresh from that
// document's data source.
class DataSourceDialog : public QDialog
{
    Q_OBJECT

public:
    // Shows the dialog for a document. While it is open for that same document it is only
    // brought to the front; open for another document, it starts again from this one's own
    // data source and condition, and the other document gets back what it showed before.
    static DataSourceDialog* showFor(MailDocument* document, QWidget* owner);
    // The open dialog, or nullptr.
    static DataSourceDialog* current();

    ~DataSourceDialog() override;

    // The document Apply writes into.
    QPointer<MailDocument> m_document;
    // The condition carried through the dialog, in its SQL and stored forms (both or neither).
    QString m_sqlCondition;
    QString m_storedCondition;

    // Where the browsing lists stand.
    QString currentDrive() const;
    QString currentFolder() const { return m_folder; }
    QString selectedFile() const;
    QString selectedTable() const;
    QString selectedField() const;

    // Escape and the close box unload the dialog like Cancel.
    void reject() override;

private:
    explicit DataSourceDialog(QWidget* owner);

    enum class Changed
    {
        Folder,
        File,
        Table,
    };

    void buildControls();
    void fillDriveList();
    void retranslateUi();
    void attach(MailDocument* document);
    void load();
    void restoreLastPlace();
    void reselect(const MailDocument& document);
    void moveToFolder(const QString& folder);
    void syncDrive();

    void onDriveChanged();
    void onFolderChanged();
    void onFileClicked();
    void onTableClicked();
    void onFieldClicked();
    void applyOnField();
    void apply();
    void cancel();
    void resetChoice(Changed what);
    void unload(bool applied);
    void giveBackDocumentFields();
    void tellFailure(const QString& error);
    QString clickedFile() const;

    QString m_folder;
    QString m_databaseFile;
    // The document's field list as it was before this opening filled it with a table's columns.
    QStringList m_documentFieldsBefore;
    bool m_documentFieldsChanged = false;
    // Reselecting the document's source tells no one about what cannot be found.
    bool m_quiet = false;
    bool m_movingFolder = false;
    bool m_unloaded = false;
    QMetaObject::Connection m_documentGone;

    QFileSystemModel* m_dirModel = nullptr;
    QFileSystemModel* m_fileModel = nullptr;
    QSortFilterProxyModel* m_folderFiles = nullptr;
    QGroupBox* m_databaseFrame = nullptr;
    QComboBox* m_driveList = nullptr;
    QTreeView* m_folderList = nullptr;
    QListView* m_fileList = nullptr;
    QGroupBox* m_tableFrame = nullptr;
    QListWidget* m_tableList = nullptr;
    QGroupBox* m_fieldFrame = nullptr;
    QListWidget* m_fieldList = nullptr;
    QLabel* m_databaseLabel = nullptr;
    QLabel* m_conditionLabel = nullptr;
    QPushButton* m_applyButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

} // namespace lw
