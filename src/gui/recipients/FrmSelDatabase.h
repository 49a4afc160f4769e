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
class FrmSelDatabase : public QDialog
{
    Q_OBJECT

public:
    // Shows the dialog for a document. While it is open for that same document it is only
    // brought to the front; open for another document, it starts again from this one's own
    // data source and condition, and the other document gets back what it showed before.
    static FrmSelDatabase* showFor(MailDocument* document, QWidget* owner);
    // The open dialog, or nullptr.
    static FrmSelDatabase* current();

    ~FrmSelDatabase() override;

    // The document Apply writes into.
    QPointer<MailDocument> m_fMail;
    // The condition carried through the dialog, in its SQL and stored forms (both or neither).
    QString m_strCondition;
    QString m_strCryptedCondition;

    // Where the browsing lists stand.
    QString currentDrive() const;
    QString currentFolder() const { return m_folder; }
    QString selectedFile() const;
    QString selectedTable() const;
    QString selectedField() const;

    // Escape and the close box unload the dialog like Cancel.
    void reject() override;

private:
    explicit FrmSelDatabase(QWidget* owner);

    enum class Changed
    {
        Folder,
        File,
        Table,
    };

    void buildControls();
    void fillDriveList();
    void ApplyLangSelDatabase();
    void attach(MailDocument* document);
    void Form_Load();
    void restoreLastPlace();
    void reselect(const MailDocument& document);
    void moveToFolder(const QString& folder);
    void syncDrive();

    void objDrive_Change();
    void objDir_Change();
    void objFile_Click();
    void lstTable_Click();
    void lstFields_Click();
    void lstFields_DblClick();
    void cmdApply_Click();
    void cmdCancel_Click();
    void resetChoice(Changed what);
    void unload(bool applied);
    void giveBackDocumentFields();
    void tellFailure(const QString& error) const;
    QString clickedFile() const;

    QString m_folder;
    QString m_strDbFile;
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
    QGroupBox* m_frDatabase = nullptr;
    QComboBox* m_objDrive = nullptr;
    QTreeView* m_objDir = nullptr;
    QListView* m_objFile = nullptr;
    QGroupBox* m_frTable = nullptr;
    QListWidget* m_lstTable = nullptr;
    QGroupBox* m_frField = nullptr;
    QListWidget* m_lstFields = nullptr;
    QLabel* m_lblSelDataBase = nullptr;
    QLabel* m_lblIsCondition = nullptr;
    QPushButton* m_cmdApply = nullptr;
    QPushButton* m_cmdCancel = nullptr;
};

} // namespace lw
