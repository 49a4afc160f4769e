#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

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

} // namespace fuzz
