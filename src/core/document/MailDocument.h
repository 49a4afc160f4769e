#pragma once

#include "document/MailAttachment.h"
#include "document/MailDocumentData.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace lw {

struct SearchHeaderOptions;
struct SearchHeaderResult;

// One mailing (or, in signature mode, one signature): its header fields, body, attachments,
// data source, condition, programmed minute and link styles, the file it lives in and whether
// it holds changes that are not saved.
//
// The document window shows one and edits it through these methods; the data-source dialog,
// the condition editor, the file commands and the sending hand-off work on it too, never on
// the window. Every setter that changes something marks the document modified and emits
// changed(); loading and saving leave it unmodified.
class MailDocument : public QObject
{
    Q_OBJECT

public:
    enum class Priority : qint16
    {
        High = 0,
        Normal = 1,
        Low = 2,
    };

    // The table a mailing goes to: a database file, a table or saved query in it, and the one
    // field that holds the addresses. Empty path: no data source.
    struct DataSource
    {
        QString databasePath;
        QString table;
        QString emailField;

        bool isEmpty() const { return databasePath.isEmpty(); }
        friend bool operator==(const DataSource&, const DataSource&) = default;
    };

    // A condition in its two forms: the SQL form shown to the user (" WHERE ..." or empty) and
    // the stored form the file keeps, from which the runnable form is rebuilt.
    struct Condition
    {
        QString sql;
        QString stored;

        bool isEmpty() const { return sql.isEmpty() && stored.isEmpty(); }
        friend bool operator==(const Condition&, const Condition&) = default;
    };

    // The three choices of the link-style editor; the style block they describe lives in the
    // body's head, the file does not keep them.
    struct LinkStyle
    {
        QString decoration;
        QString transform;
        QString color;

        friend bool operator==(const LinkStyle&, const LinkStyle&) = default;
    };

    explicit MailDocument(QObject* parent = nullptr);
    ~MailDocument() override;

    // Header fields.
    QString fromName() const { return m_data.m_fromName; }
    void setFromName(const QString& name);
    // The sender's address, which is also the reply address.
    QString fromMail() const { return m_data.m_fromAddress; }
    void setFromMail(const QString& address);
    QString subject() const { return m_data.m_subject; }
    void setSubject(const QString& subject);
    Priority priority() const { return static_cast<Priority>(m_data.m_priority); }
    void setPriority(Priority priority);
    bool isReceiptRequested() const { return m_data.m_receipt; }
    void setReceiptRequested(bool requested);
    bool isHtml() const { return m_data.m_html; }
    void setHtml(bool html);

    // HTML source or plain text, lines ended by CR LF.
    QString body() const { return m_data.m_body; }
    void setBody(const QString& body);

    // Attachment rows, in the order they were added.
    QList<MailAttachment> attachments() const { return m_data.attachments; }
    // Adds a row and returns its index. A merged row ("[field]") is never dynamic.
    int addAttachment(const QString& path, bool isDynamic, bool isMerged);
    // False when there is no such row.
    bool removeAttachment(int index);
    // False for a merged row, which can never be dynamic, and for a row that does not exist.
    bool setAttachmentDynamic(int index, bool isDynamic);

    DataSource dataSource() const;
    Condition condition() const;
    bool hasCondition() const { return !m_data.m_sqlCondition.isEmpty(); }
    // Binds the document to a table with the condition chosen with it. An empty data source
    // takes the condition with it: a condition only means something on its table.
    void setDataSource(const DataSource& source, const Condition& condition);
    // Only a change of the stored form counts as a change of the document: that is what its
    // file keeps.
    void setCondition(const Condition& condition);

    // The programmed send: whether the document is programmed, and the minute chosen for it
    // (kept when the programming is cleared, so ticking the box again offers it).
    bool isScheduled() const { return m_scheduled; }
    QDateTime scheduledAt() const { return m_scheduledAt; }
    void setSchedule(const QDateTime& minute);
    void setScheduledAt(const QDateTime& minute);
    void clearSchedule();

    // The field names offered for place-holders: the columns of the data source, or the merge
    // fields of the command line in integration mode. Not kept in the file.
    QStringList mergeFields() const { return m_mergeFields; }
    void setMergeFields(const QStringList& fields);

    LinkStyle linkStyle() const { return m_linkStyle; }
    void setLinkStyle(const LinkStyle& style);

    // The file it was read from or last saved to; empty for a new document.
    QString filePath() const { return m_filePath; }
    // Names the file a document about to be read comes from, and the title it is shown with.
    void setFile(const QString& path, const QString& title);
    // The name shown for it: the file name, or what the creator chose for a new document.
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    // Whether it has a file of its own yet: Save writes there, otherwise Save asks for a name.
    bool hasFile() const { return !m_filePath.isEmpty(); }
    // Format version of the file it was read from.
    QString version() const { return m_data.m_version; }

    // Signature mode: the document is one of the signatures, kept in slot `index`, without
    // header fields or data source. Its name is kept in the settings, not in its file.
    bool isSignature() const { return m_signature; }
    int signatureIndex() const { return m_signatureIndex; }
    QString signatureName() const { return m_signatureName; }
    void setSignature(int index, const QString& name);
    void setSignatureName(const QString& name);

    bool isModified() const { return m_modified; }
    void setModified(bool modified);

    // Everything the file keeps, at once: what the reader fills and the writer writes.
    MailDocumentData data() const { return m_data; }
    // Replaces the content as read from elsewhere; leaves the document unmodified.
    void setData(const MailDocumentData& data);

    // Reads a document file (a signature's file is body only). On success the document takes
    // the file's content and path and is unmodified; `result` says what the reader met. On
    // failure nothing changes and `error` says why.
    bool load(const QString& path, const SearchHeaderOptions& options, QString* error = nullptr,
              SearchHeaderResult* result = nullptr);
    // Writes the document to `path`, with the header line in front of the body or as the body
    // alone. On success that becomes its file and it is unmodified; a failed write leaves the
    // document where it was (its file, its title and its changes) and `error` says why.
    bool save(const QString& path, const QString& version, bool withHeader, QString* error = nullptr);

signals:
    // Any change of content or state.
    void changed();
    void modifiedChanged(bool modified);
    void dataSourceChanged();
    void conditionChanged();
    void scheduleChanged();
    void attachmentsChanged();
    // The file, the title or the signature name.
    void titleChanged(const QString& title);
    void mergeFieldsChanged();

private:
    void touch();

    MailDocumentData m_data;
    QDateTime m_scheduledAt;
    bool m_scheduled = false;
    QStringList m_mergeFields;
    LinkStyle m_linkStyle;
    QString m_filePath;
    QString m_title;
    bool m_signature = false;
    int m_signatureIndex = 0;
    QString m_signatureName;
    bool m_modified = false;
};

} // namespace lw
