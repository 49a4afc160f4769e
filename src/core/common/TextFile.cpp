#include "common/TextFile.h"

#include "common/SafeFile.h"

#include <QSaveFile>
#include <QStringDecoder>
#include <QTextCodec>

namespace lw {
namespace {

constexpr QChar kCr = QLatin1Char('\r');
constexpr QChar kLf = QLatin1Char('\n');

} // namespace

QString decodeTextFileBytes(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Qt's own converters have no Windows-1252; every byte has a meaning there, so this
    // never fails (the five unassigned bytes come back as their C1 control characters).
    QTextCodec* cp1252 = QTextCodec::codecForName("Windows-1252");
    return cp1252 ? cp1252->toUnicode(bytes) : QString::fromLatin1(bytes);
}

QByteArray encodeTextFileText(const QString& text)
{
    return text.toUtf8();
}

QString withCrLf(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 32);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == kCr) {
            out += QLatin1String("\r\n");
            if (i + 1 < text.size() && text.at(i + 1) == kLf)
                ++i;
        } else if (c == kLf) {
            out += QLatin1String("\r\n");
        } else {
            out += c;
        }
    }
    return out;
}

QString documentTextFromFileText(const QString& fileText)
{
    QString out;
    out.reserve(fileText.size());
    for (qsizetype i = 0; i < fileText.size(); ++i) {
        const QChar c = fileText.at(i);
        if (c != kCr) {
            out += c;
            continue;
        }
        const bool crLf = i + 1 < fileText.size() && fileText.at(i + 1) == kLf;
        const qsizetype next = crLf ? i + 2 : i + 1;
        // A break that ends the text closes the last line; it does not open another one.
        if (next < fileText.size())
            out += QLatin1String("\r\n");
        i = next - 1;
    }
    return out;
}

bool isStrayControl(char32_t c)
{
    return c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r' && c != 0x1a &&
           c != 0x1b;
}

bool isTextDocument(const QByteArray& bytes)
{
    // No text file of this program's (8-bit or UTF-8) holds a NUL. The other stray control
    // characters only stray into text; many of them mark a picture, an office file or a program.
    qsizetype stray = 0;
    for (const char c : bytes) {
        const uchar u = uchar(c);
        if (u == 0)
            return false;
        if (isStrayControl(u))
            ++stray;
    }
    return stray * 100 <= bytes.size();
}

QString withoutStrayControls(const QString& text)
{
    // Both encodings keep every byte below the blank as the character of the same code, so
    // these are exactly the bytes isTextDocument counted.
    QString out = text;
    out.removeIf([](QChar c) { return isStrayControl(c.unicode()); });
    return out;
}

std::optional<QString> readDocumentFile(const QString& path, QString* error)
{
    const auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    bool cut = false;
    const std::optional<QByteArray> bytes = readRegularFile(path, kDocumentFileLimit, &cut, error);
    if (!bytes)
        return std::nullopt;
    if (cut)
        return fail(
            QStringLiteral("\"%1\" is larger than a mail document can be (%2 MB), so it was not opened.")
                .arg(path)
                .arg(kDocumentFileLimit / (1024 * 1024)));
    if (!isTextDocument(*bytes))
        return fail(QStringLiteral("\"%1\" is not a text document: it holds bytes that no text or HTML file "
                                   "holds, so it was not opened.")
                        .arg(path));
    // A save leaves out what it does not understand (header entries of other programs, say): the
    // stray characters would then weigh more in the shorter file, and the letter the user just
    // saved would be refused. They carry nothing a letter needs, so they stay out of the text.
    return withoutStrayControls(documentTextFromFileText(decodeTextFileBytes(*bytes)));
}

bool writeTextFile(const QString& path, const QString& text, QString* error)
{
    if (const QString refusal = writeRefusal(path); !refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return false;
    }
    QSaveFile file(path);
    // A folder we may not create files in still allows replacing a file we may write.
    file.setDirectWriteFallback(true);
    const QByteArray bytes = encodeTextFileText(text);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace lw
