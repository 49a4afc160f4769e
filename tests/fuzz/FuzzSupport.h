#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

class QSqlRecord;

// What every fuzz target shares: a Qt application object and temporary settings and program
// folders made once per run (LLVMFuzzerInitialize in FuzzSupport.cpp), and a check that ends
// the run with the input that broke it.
namespace fuzz {

QByteArray bytes(const std::uint8_t* data, std::size_t size);

// The input cut at each NUL byte: the values of a target that takes more than one. Missing
// values are empty.
QList<QByteArray> fields(const std::uint8_t* data, std::size_t size, int count);

// Writes the bytes as a file of the temporary folder and gives its path; the same file is
// written again for every input.
QString scratchFile(const QString& name, const QByteArray& bytes);

// Stops the run when a property of the reader does not hold: libFuzzer keeps the input as a
// crash file, which becomes a case of the target's corpus once the fault is mended.
void check(bool holds, const char* property, const QString& detail = QString());

// What the targets expect, worked out the plain way from the rule rather than by the code under
// test (which is free to be clever, and so to be wrong).

// The merge of place-holders: field by field in the record's order, every "[name]" replaced by
// the field's text. A Null field's place-holder disappears, or stays when keepNull.
QString mergedByRule(QString text, const QSqlRecord& record, bool keepNull);

// A text as a header or a file name may show it: each control character (C0, DEL, C1) and each
// line or paragraph separator turned into a blank.
QString controlsAsBlanks(QString text);

// The SMTP server a typed text names: the text without the blanks around it is a host, or a
// host, ":" and a port; an IPv6 address in brackets, alone or followed by ":" and a port. A
// host holds no blank of any kind, no control character and no bracket; a port is ASCII digits
// worth 1 to 65535. Anything else (an empty host, more than one colon outside brackets, an
// empty port) is refused.
struct StatedServer
{
    bool accepted = false;
    QString host;
    int port = 0;
};
StatedServer statedServer(const QString& typed, int defaultPort);

} // namespace fuzz
