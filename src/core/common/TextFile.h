#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The text files the program reads and writes (documents, signatures, tips, EML previews...):
// written whole as UTF-8 with CR LF line ends; read as UTF-8, or as Windows-1252 when the bytes
// are not valid UTF-8, which is how files of earlier versions were written.
namespace lw {

// Bytes of a text file as text. A UTF-8 byte-order mark is dropped.
QString decodeTextFileBytes(const QByteArray& bytes);
// Text as the bytes the program writes (UTF-8, no byte-order mark).
QByteArray encodeTextFileText(const QString& text);

// Every line break (CR LF, a lone CR or a lone LF) as CR LF.
QString withCrLf(const QString& text);

// The text of a document file as the document window takes it: a line ends at CR LF or at a
// lone CR (a lone LF stays inside its line), the lines are joined by CR LF and the break after
// the last line is dropped, so a file that ends with a line break and one that does not give
// the same text.
QString documentTextFromFileText(const QString& fileText);

// A control character that only strays into text: every one below the blank but tab, line
// ends, vertical tab, form feed, escape and the old end-of-file mark. NUL is one too.
bool isStrayControl(char32_t c);

// True when the bytes can be a text document: no NUL byte, and stray control characters at most
// one byte in a hundred.
bool isTextDocument(const QByteArray& bytes);

// The text without its stray control characters. A document is read and written without them,
// so what a save writes is always a text document, however much of the file it leaves out.
QString withoutStrayControls(const QString& text);

// A mail document or signature is a few hundred kilobytes at most, a few megabytes with pictures
// written into it; nothing larger is read.
constexpr qint64 kDocumentFileLimit = 32 * 1024 * 1024;

// Reads and decodes a document file into the text above, without its stray control
// characters. No value, with a reason that names the file, when it cannot be read, is no
// regular file, is larger than kDocumentFileLimit or is no text document (a picture, say).
std::optional<QString> readDocumentFile(const QString& path, QString* error = nullptr);

// Creates or replaces a file with the text, encoded as above. A write that fails part-way
// leaves the previous content in place. A link or special file in the way is refused as
// writeRefusal() says. False with a reason when the file was not written.
bool writeTextFile(const QString& path, const QString& text, QString* error = nullptr);

} // namespace lw
