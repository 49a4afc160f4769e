/*
 * Holds the content and state of one mailing or signature and tells listeners what changed. The
 * value setters compare before they store, so setting the same value again sends no signal. Edits
 * to m_data usually go through touch(), which raises the modified flag before changed() goes out.
 * Schedule, link style, merge fields and title lie outside m_data and leave that flag alone.
 * load() and save() exchange m_data with the file helpers and clear the flag once they have
 * succeeded.
 */
#include "document/MailDocument.h"

#include "common/PathHelpers.h"
#include "common/TextFile.h"
#include "document/MailDocumentReader.h"
#include "document/MailDocumentWriter.h"

namespace lw {

MailDocument::MailDocument(QObject* parent)
    : QObject(parent)
{
}

MailDocument::~MailDocument() = default;

// The flag is set first, so a slot on changed() already reads isModified() as true. The first edit
// after a save sends modifiedChanged() and changed(), the next one changed() alone.
void MailDocument::touch()
{
    setModified(true);
    emit changed();
}

void MailDocument::setModified(bool modified)
{
    if (m_modified == modified)
        return;
    m_modified = modified;
    emit modifiedChanged(modified);
}

void MailDocument::setFromName(const QString& name)
{
    if (m_data.m_fromName == name)
        return;
    m_data.m_fromName = name;
    touch();
}

void MailDocument::setFromMail(const QString& address)
{
    if (m_data.m_fromAddress == address)
        return;
    m_data.m_fromAddress = address;
    touch();
}

void MailDocument::setSubject(const QString& subject)
{
    if (m_data.m_subject == subject)
        return;
    m_data.m_subject = subject;
    touch();
}

void MailDocument::setPriority(Priority priority)
{
    // Compared and stored as the number m_data keeps, so High is 0 and Low is 2.
    const auto index = static_cast<qint16>(priority);
    if (m_data.m_priority == index)
        return;
    m_data.m_priority = index;
    touch();
}

void MailDocument::setReceiptRequested(bool requested)
{
    if (m_data.m_receipt == requested)
        return;
    m_data.m_receipt = requested;
    touch();
}

void MailDocument::setHtml(bool html)
{
    if (m_data.m_html == html)
        return;
    m_data.m_html = html;
    touch();
}

void MailDocument::setBody(const QString& body)
{
    if (m_data.m_body == body)
        return;
    m_data.m_body = body;
    touch();
}

// A merged row drops the dynamic flag: ("[cv]", true, true) is stored with isDynamic false. Equal
// paths are not looked for, so the same file can be added twice.
int MailDocument::addAttachment(const QString& path, bool isDynamic, bool isMerged)
{
    m_data.attachments.append({path, isDynamic && !isMerged, isMerged});
    emit attachmentsChanged();
    touch();
    return int(m_data.attachments.size()) - 1;
}

bool MailDocument::removeAttachment(int index)
{
    if (index < 0 || index >= m_data.attachments.size())
        return false;
    m_data.attachments.removeAt(index);
    emit attachmentsChanged();
    touch();
    return true;
}

bool MailDocument::setAttachmentDynamic(int index, bool isDynamic)
{
    if (index < 0 || index >= m_data.attachments.size() || m_data.attachments[index].isMerged)
        return false;
    // The row already has the wanted state: that counts as success, but nothing is marked
    // modified.
    if (m_data.attachments[index].isDynamic == isDynamic)
        return true;
    m_data.attachments[index].isDynamic = isDynamic;
    emit attachmentsChanged();
    touch();
    return true;
}

MailDocument::DataSource MailDocument::dataSource() const
{
    return {m_data.m_databasePath, m_data.m_databaseTable, m_data.m_emailField};
}

MailDocument::Condition MailDocument::condition() const
{
    return {m_data.m_sqlCondition, m_data.m_storedCondition};
}

void MailDocument::setDataSource(const DataSource& source, const Condition& condition)
{
    // An empty source discards the condition passed with it, and the comparison below uses what
    // will really be stored.
    const Condition kept = source.isEmpty() ? Condition() : condition;
    // Both differences are taken before the fields are overwritten. The signals wait until all
    // five fields are stored, so a slot never sees the new table with the old condition.
    const bool sourceChanged = dataSource() != source;
    const bool conditionChanged = this->condition() != kept;
    if (!sourceChanged && !conditionChanged)
        return;
    m_data.m_databasePath = source.databasePath;
    m_data.m_databaseTable = source.table;
    m_data.m_emailField = source.emailField;
    m_data.m_sqlCondition = kept.sql;
    m_data.m_storedCondition = kept.stored;
    if (sourceChanged)
        emit dataSourceChanged();
    if (conditionChanged)
        emit this->conditionChanged();
    touch();
}

void MailDocument::setCondition(const Condition& condition)
{
    if (this->condition() == condition)
        return;
    // Must be taken before the assignment below. If the SQL form alone differs, listeners are told
    // but the document does not become modified.
    const bool storedChanged = m_data.m_storedCondition != condition.stored;
    m_data.m_sqlCondition = condition.sql;
    m_data.m_storedCondition = condition.stored;
    emit conditionChanged();
    if (storedChanged)
        setModified(true);
    emit changed();
}

void MailDocument::setSchedule(const QDateTime& minute)
{
    // The same minute still counts as a change while the programming is off, so it can be switched
    // on again with the kept minute.
    if (m_scheduled && m_scheduledAt == minute)
        return;
    m_scheduled = true;
    m_scheduledAt = minute;
    emit scheduleChanged();
    emit changed();
}

// Changes the minute without switching the programming on or off.
void MailDocument::setScheduledAt(const QDateTime& minute)
{
    if (m_scheduledAt == minute)
        return;
    m_scheduledAt = minute;
    emit scheduleChanged();
    emit changed();
}

void MailDocument::clearSchedule()
{
    if (!m_scheduled)
        return;
    m_scheduled = false;
    emit scheduleChanged();
    emit changed();
}

void MailDocument::setMergeFields(const QStringList& fields)
{
    if (m_mergeFields == fields)
        return;
    m_mergeFields = fields;
    emit mergeFieldsChanged();
}

void MailDocument::setLinkStyle(const LinkStyle& style)
{
    if (m_linkStyle == style)
        return;
    m_linkStyle = style;
    emit changed();
}

void MailDocument::setTitle(const QString& title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged(title);
}

// Mode and slot are set before the name, so a slot on changed() finds them in place. The signal
// itself depends on the name being different.
void MailDocument::setSignature(int index, const QString& name)
{
    m_signature = true;
    m_signatureIndex = index;
    setSignatureName(name);
}

void MailDocument::setSignatureName(const QString& name)
{
    if (m_signatureName == name)
        return;
    m_signatureName = name;
    emit changed();
}

void MailDocument::setFile(const QString& path, const QString& title)
{
    m_filePath = path;
    setTitle(title);
}

void MailDocument::setData(const MailDocumentData& data)
{
    // The old values are gone once m_data is replaced, so each group is compared beforehand; the
    // specific signals then go out for the groups that differ, and changed() in every case.
    const bool sourceChanged = m_data.m_databasePath != data.m_databasePath ||
                               m_data.m_databaseTable != data.m_databaseTable ||
                               m_data.m_emailField != data.m_emailField;
    const bool conditionChanged = m_data.m_sqlCondition != data.m_sqlCondition ||
                                  m_data.m_storedCondition != data.m_storedCondition;
    const bool attachmentsChanged = m_data.attachments != data.attachments;
    m_data = data;
    if (sourceChanged)
        emit dataSourceChanged();
    if (conditionChanged)
        emit this->conditionChanged();
    if (attachmentsChanged)
        emit this->attachmentsChanged();
    setModified(false);
    emit changed();
}

bool MailDocument::load(const QString& path, const SearchHeaderOptions& options, QString* error,
                        SearchHeaderResult* result)
{
    const std::optional<QString> text = readDocumentFile(path, error);
    if (!text)
        return false;
    // Reading works on a copy, and the document takes it over in setData(). For a signature the
    // text replaces the body alone, with no header parsed, and the other fields keep their values.
    MailDocumentData read = m_data;
    if (m_signature) {
        read.m_body = *text;
        if (result) {
            *result = SearchHeaderResult();
            result->body = *text;
        }
    } else {
        const SearchHeaderResult r = readHeader(*text, read, options);
        if (result)
            *result = r;
    }
    // Set ahead of setData(), whose signals may lead a slot to ask for the path.
    m_filePath = path;
    setData(read);
    setTitle(fileNameOf(path));
    return true;
}

bool MailDocument::save(const QString& path, const QString& version, bool withHeader, QString* error)
{
    const bool written = withHeader ? saveMailWithHeader(path, m_data, version, error)
                                    : saveMailText(path, m_data.m_body, error);
    if (!written)
        return false;
    m_filePath = path;
    // A signature keeps its title when saved; a mailing takes the name of the file just written.
    if (!m_signature)
        setTitle(fileNameOf(path));
    setModified(false);
    return true;
}

} // namespace lw
