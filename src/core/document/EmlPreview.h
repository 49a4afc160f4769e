#pragma once

#include <QString>

// The EML preview of a document: the message as an Internet message file that the user's mail
// program shows. Sender, one recipient, subject, priority and body; no attachments, no date,
// no message identifier. It is never sent.
namespace lw {

// The file's text. The body goes in as it is, its line breaks as CR LF. The body part declares
// what the file really holds (it is written as UTF-8): "iso-8859-1" and "7bit" for plain ASCII,
// "utf-8" as soon as any character is not ASCII, "8bit" for a body with such characters, and
// "binary" for a body with a line longer than a mail line may be.
QString composeEml(const QString& fromName, const QString& fromMail, const QString& recipient,
                   const QString& subject, const QString& body, bool isHtml, qint16 priority);

// Creates or replaces the file. False, with a reason, when it could not be written.
bool createEml(const QString& path, const QString& fromName, const QString& fromMail,
               const QString& recipient, const QString& subject, const QString& body, bool isHtml,
               qint16 priority, QString* error = nullptr);

// What the user is told when the desktop has no program to show the file with.
QString emlNotShownMessage(const QString& path);

} // namespace lw
