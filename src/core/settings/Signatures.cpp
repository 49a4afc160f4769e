/*
 * Keeps the signature list in five registry slots and works out menus, insertions and deletions
 * from it. Nothing is cached here: each function reads the slots again through readSlot() and
 * parseSlotValue(). The settings record gets its default and last slots only from
 * loadMenuSignatures(), so after createDefaultSign() or deleteSignature() it keeps the old numbers
 * until that runs again.
 */
#include "settings/Signatures.h"

#include "common/Numbers.h"
#include "common/PathHelpers.h"
#include "common/ProgramFolder.h"
#include "common/SafeFile.h"
#include "common/TextFile.h"
#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace lw::sign {
namespace {

const QString kSign = QString::fromLatin1(reg::kSign);

// True when the file lies in the "Sign" folder of the program folder, or in a folder inside it,
// however the path gets there.
bool isInSignatureFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString folder = programFile(QStringLiteral("Sign"));
    // The folder is resolved, not the file: a signature that is itself a link counts by where the
    // link lies, and QFile::remove() takes away the link, not its target.
    const QString parent = QFileInfo(path).absolutePath();
    // Where the file really is, when its folder exists: a link on the way may lead elsewhere.
    const QString canonicalParent = QFileInfo(parent).canonicalFilePath();
    if (!canonicalParent.isEmpty())
        return isWithin(canonicalParent, QFileInfo(folder).canonicalFilePath());
    return isWithin(QDir::cleanPath(parent), QDir::cleanPath(folder));
}

} // namespace

std::optional<Signature> parseSlotValue(int slot, const QString& value)
{
    const qsizetype bar = value.indexOf(QLatin1Char('|'));
    if (value.isEmpty() || bar < 0)
        return std::nullopt;
    // The bar found above guarantees two parts. "a.html|Work|x" gives the path "a.html" and the
    // name "Work"; the rest is dropped.
    const QStringList parts = value.split(QLatin1Char('|'));
    return Signature{slot, parts.at(0), parts.at(1)};
}

QString readSlot(int slot)
{
    return readRegValue(kSign, reg::signName(slot));
}

bool writeSlot(int slot, const QString& value)
{
    return writeRegValue(kSign, reg::signName(slot), value);
}

int readDefaultSlot()
{
    const double n = leadingNumber(reg::DefaultSign.read());
    // The range is checked before the conversion, so a huge number cannot overflow the int. 4 is
    // kept, 5 becomes 0.
    if (n < 0 || n >= kSlotCount)
        return 0;
    return int(n);
}

bool writeDefaultSlot(int slot)
{
    return reg::DefaultSign.write(QString::number(slot));
}

QString defaultSignPath()
{
    return programFile(QStringLiteral("Sign/DefaultSign.html"));
}

QString defaultSignText(qint16 language)
{
    static const char* const english[] = {"<br>",        "Best regards,<br>", "<br>",
                                          "SURNAME NAME<br>", "SOCIETY<br>",   "TEL<br>",
                                          "FAX<br>",     "WEB SITE<br>",      "ADDRESS EMAIL<br>"};
    static const char* const french[] = {"<br>",           "Cordialement,<br>", "<br>",
                                         "NOM PRÉNOM<br>", "SOCIÉTÉ<br>",       "TÉL<br>",
                                         "FAX<br>",        "SITE WEB<br>",      "ADRESSE EMAIL<br>"};
    QString text;
    // Only 0 selects French; every other number gets the English lines.
    for (const char* line : language == 0 ? french : english)
        text += QString::fromUtf8(line) + QStringLiteral("\r\n");
    return text;
}

bool createDefaultSign(qint16 language, QString* error)
{
    bool ok = QDir().mkpath(programFile(QStringLiteral("Sign")));
    // Each call stands before "&& ok", so a failed step does not skip the later ones; the first
    // use is marked even when the file could not be written.
    ok = writeTextFile(defaultSignPath(), defaultSignText(language), error) && ok;
    ok = reg::isFirstUse.write(QStringLiteral("1")) && ok;
    ok = writeSlot(0, defaultSignPath() + QStringLiteral("|Sign default")) && ok;
    ok = writeDefaultSlot(0) && ok;
    return ok;
}

QList<Signature> loadMenuSignatures(SettingsRecord& s, QString* error)
{
    if (leadingNumber(reg::isFirstUse.read()) == 0)
        createDefaultSign(s.m_language, error);
    QList<Signature> loaded;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (const auto signature = parseSlotValue(slot, readSlot(slot)))
            loaded.append(*signature);
    }
    // The next signature goes after the last slot in use, so it never overwrites one.
    s.m_lastSign = loaded.isEmpty() ? -1 : qint16(loaded.last().slot);
    s.m_defaultSign = qint16(readDefaultSlot());
    return loaded;
}

// A position in this list is not a slot number: with slots 0 to 2 in use and the file of slot 1
// gone, the list holds slots 0 and 2. Use Signature::slot to write or delete.
QList<Signature> listedSignatures()
{
    QList<Signature> listed;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const auto signature = parseSlotValue(slot, readSlot(slot));
        if (signature && isFileExist(signature->path))
            listed.append(*signature);
    }
    return listed;
}

std::optional<QString> insertedText(const QString& path)
{
    const auto file = readDocumentFile(path);
    if (!file)
        return std::nullopt;
    // A leading CR LF drops the whole text, not just that line: "\r\nHello" gives empty text.
    return file->startsWith(QLatin1String("\r\n")) ? QString() : *file;
}

bool deleteSignature(int slot, const QString& path)
{
    if (slot < 0 || slot >= kSlotCount)
        return false;
    bool ok = true;
    // Going upward reads each slot before it is overwritten. Deleting slot 1 of A, B, C, D, E
    // leaves A, C, D, E and an empty last slot.
    for (int k = slot; k < kSlotCount - 1; ++k)
        ok = writeSlot(k, readSlot(k + 1)) && ok;
    ok = writeSlot(kSlotCount - 1, QString()) && ok;

    // The default is a number, so it must follow the shift: after deleting slot 1, a default of 3
    // becomes 2, 1 becomes 0, and 0 stays.
    const int defaultSlot = readDefaultSlot();
    if (defaultSlot == slot)
        ok = writeDefaultSlot(0) && ok;
    else if (defaultSlot > slot)
        ok = writeDefaultSlot(defaultSlot - 1) && ok;

    // The slot is free whether or not the file can go. A signature may name any file (a
    // document of the user's, say); only the program's own signature files are deleted.
    if (isInSignatureFolder(path))
        QFile::remove(path);
    return ok;
}

QString deleteQuestion(const QString& name, const QString& path)
{
    // Uses the same folder test as deleteSignature(), so the question matches what the deletion
    // then tries.
    const QString what =
        isInSignatureFolder(path)
            ? QStringLiteral("The signature \"%1\" and its file \"%2\" will be deleted.").arg(name, path)
            : QStringLiteral("The signature \"%1\" will be taken off the list. Its file \"%2\" is not in the "
                             "program's signature folder: it stays where it is.")
                  .arg(name, path);
    return what + QStringLiteral("\r\n") + text::loadText(252);
}

QString storableName(const QString& name)
{
    QString stored = name;
    // "A|B" becomes "AB"; with the bar kept, parseSlotValue() would read back only "A".
    return stored.remove(QLatin1Char('|'));
}

} // namespace lw::sign
