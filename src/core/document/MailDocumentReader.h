#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Reading a mailing document file back into a document: the header line's fields, the
// attachment rows and the data source, and the body without the lines the writer put in
// front of it.
namespace lw {

struct MailDocumentData;
struct SettingsRecord;

// What the reader needs from outside the file.
struct SearchHeaderOptions
{
    // Put in for a missing or empty sender name or address.
    QString defaultFromName;
    QString defaultFromMail;
    // Without it, dynamic rows come back as plain files.
    bool useDynamicAttachment = false;
    // The version this program writes: its own files are read whatever that version is.
    QString currentVersion;
    // Turns a stored condition into its SQL form; an empty result for a non-empty stored form
    // means the stored form cannot be used. Without it no condition is taken.
    std::function<QString(const QString&)> sqlCondition;

    // Defaults, attachment rule and version from the settings, and the condition model's own
    // conversion.
    static SearchHeaderOptions fromSettings(const SettingsRecord& settings);
};

struct SearchHeaderResult
{
    QString body;
    // A header line was found and its fields read.
    bool headerRead = false;
    // The version comment names a version this program does not know: no field was read and
    // the whole text was kept as the body.
    bool unknownVersion = false;
    // The file held a condition that could not be taken; the document is unfiltered.
    bool conditionDropped = false;
    // Entries of the header line that could not be taken, as they stand in the file.
    QStringList unreadEntries;
};

// The versions whose header carries attachments and data source.
QStringList knownDocumentVersions();

// The version of a document text: the text of the version comment, "4.0" when there is none.
// The comment counts only where the writer puts it: right after the header line, or at the
// start of a text without header line.
QString documentVersion(const QString& strText);

// Fills the document's header fields (sender, subject, priority, format, receipt, attachments,
// data source, version), puts the body into doc.m_body and returns it with what happened.
// Fields the file does not carry keep the values doc held before. The database is not
// touched here: whether the data source answers is the caller's concern.
SearchHeaderResult readHeader(const QString& strText, MailDocumentData& doc,
                                const SearchHeaderOptions& options);

// What the user is told about header entries readHeader could not take.
QString unreadEntriesMessage(const QStringList& entries);

// What the user is told when readHeader had to leave the stored condition out.
QString conditionDroppedMessage();

} // namespace lw
