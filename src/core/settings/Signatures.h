#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

// The user's signatures: up to five HTML fragments, each kept in a file of its own and
// registered in the "Sign" section as "Sign0".."Sign4" (file path, "|", display name). The
// slots in use stay dense from "Sign0" upward; "Default Sign" holds the default's slot number.
namespace lw {

struct SettingsRecord;

namespace sign {

constexpr int kSlotCount = 5;

struct Signature
{
    int slot = 0;
    QString path;
    QString name;
};

// The path and name of a slot's value: the text before the first "|", and the text between
// the first and the second "|" (or the end). Nothing for an empty value or one without "|".
std::optional<Signature> parseSlotValue(int slot, const QString& value);

QString readSlot(int slot);
bool writeSlot(int slot, const QString& value);

// The slot number in "Default Sign"; slot 0 when the value names no slot.
int readDefaultSlot();
bool writeDefaultSlot(int slot);

// "Sign/DefaultSign.html" in the program folder, and its lines for the text language
// (1 English, 0 French), each ended by CR LF.
QString defaultSignPath();
QString defaultSignText(qint16 language);

// Writes the default signature file (replacing any) and registers it as slot 0 and as the
// default, then marks the first use as done. False when a step failed; `error` then says why
// the file was not written, when it was not.
bool createDefaultSign(qint16 language, QString* error = nullptr);

// What the main window's signature menu shows: every registered signature in slot order,
// after creating the default signature at first use. Sets the record's default and last
// slots; with no signature at all the last slot is -1, so the next one takes slot 0. `error`
// says why the default signature's file could not be written at first use.
QList<Signature> loadMenuSignatures(SettingsRecord& s, QString* error = nullptr);

// The registered signatures whose file exists and is not empty, in slot order: the ones the
// options window lists and works on.
QList<Signature> listedSignatures();

// What inserting the signature file adds behind the body's line break: the file's text, read as
// a document file is, or nothing when its first line is empty (an empty file too). No value when
// the file cannot be read.
std::optional<QString> insertedText(const QString& path);

// Frees a slot: the later slots move down one place, the last one is emptied, and the
// default follows its signature (the default itself going makes slot 0 the default). The
// signature's file is deleted when it can be and lies in the program's "Sign" folder; a file
// elsewhere stays. False when a registry write failed.
bool deleteSignature(int slot, const QString& path);

// The question put before a deletion: it names the signature and says what becomes of its file.
QString deleteQuestion(const QString& name, const QString& path);

// The display name as it can be stored: "|" separates the path from the name in a slot.
QString storableName(const QString& name);

} // namespace sign
} // namespace lw
