// A document file as a user's disk may hold it: any bytes, with or without the header line
// this program writes in front of the body. What the reader takes must come back the same
// when the document is saved and opened again, whatever the save leaves out.
#include "FuzzSupport.h"

#include "common/TextFile.h"
#include "document/MailDocumentData.h"
#include "document/MailDocumentReader.h"
#include "document/MailDocumentWriter.h"
#include "recipients/ConditionForms.h"
#include "settings/SettingsRecord.h"

#include <algorithm>

namespace {

const QString kVersion = QStringLiteral("5.0.0");

lw::SearchHeaderOptions readerOptions()
{
    lw::SettingsRecord settings;
    settings.m_fromName = QStringLiteral("Default Sender");
    settings.m_fromMail = QStringLiteral("sender@example.org");
    settings.m_dynamicAttachments = true;
    settings.m_version = kVersion;
    return lw::SearchHeaderOptions::fromSettings(settings);
}

QString describe(const lw::MailDocumentData& doc)
{
    return QStringList{doc.m_fromName, doc.m_fromAddress, doc.m_subject, QString::number(doc.m_priority),
                       QString::number(doc.m_html), QString::number(doc.m_receipt),
                       QString::number(doc.attachments.size()), doc.m_databasePath, doc.m_databaseTable,
                       doc.m_emailField, doc.m_storedCondition, doc.m_sqlCondition}
        .join(QStringLiteral(" | "));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const lw::SearchHeaderOptions options = readerOptions();
    const auto text = lw::readDocumentFile(fuzz::scratchFile(QStringLiteral("document.htm"), fuzz::bytes(data, size)));
    if (!text)
        return 0;
    fuzz::check(
        std::none_of(text->begin(), text->end(), [](QChar c) { return lw::isStrayControl(c.unicode()); }),
        "a document is read without stray control characters");

    lw::MailDocumentData doc;
    const lw::SearchHeaderResult read = lw::readHeader(*text, doc, options);
    fuzz::check(read.body == doc.m_body, "the body returned is the document's body");
    fuzz::check(read.headerRead || read.body == *text, "without a header line the whole text is the body");
    fuzz::check(read.body.size() <= text->size(), "the body is no longer than the file");
    fuzz::check(doc.m_priority >= 0 && doc.m_priority <= 2, "the priority is an entry of the list",
                QString::number(doc.m_priority));
    fuzz::check(doc.m_storedCondition.isEmpty() || lw::condition::isStoredCondition(doc.m_storedCondition),
                "a condition taken follows the stored grammar", doc.m_storedCondition);
    fuzz::check(doc.m_storedCondition.isEmpty() == doc.m_sqlCondition.isEmpty(),
                "a stored condition is taken with its SQL form", describe(doc));
    if (!read.headerRead)
        return 0;

    // Saved with a header and opened again, the document is the one that was read.
    QString error;
    const QString saved = fuzz::scratchFile(QStringLiteral("saved.htm"), QByteArray());
    fuzz::check(lw::saveMailWithHeader(saved, doc, kVersion, &error), "the document can be saved", error);
    const auto again = lw::readDocumentFile(saved);
    fuzz::check(again.has_value(), "the saved document can be read");
    lw::MailDocumentData reread;
    const lw::SearchHeaderResult second = lw::readHeader(*again, reread, options);
    fuzz::check(second.headerRead && second.unreadEntries.isEmpty() && !second.conditionDropped,
                "the saved header is read whole", second.unreadEntries.join(QLatin1Char('\n')));
    reread.m_version = doc.m_version;
    // The body's line breaks are written as CR LF.
    reread.m_body = lw::withCrLf(reread.m_body);
    doc.m_body = lw::withCrLf(doc.m_body);
    fuzz::check(reread == doc, "the saved document reads back as it was read",
                describe(doc) + QStringLiteral("\n") + describe(reread));
    return 0;
}
