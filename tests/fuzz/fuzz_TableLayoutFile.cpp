// A ".zklb" table layout file brought from another installation, imported into the layout
// library and shown by the table editor. A layout imported, exported and imported again is the
// layout first imported.
//
// An input that starts with byte 01 is a file made here from values instead: options (version
// and kind lines, code page, line breaks, fields added or left out), three bytes for each of the
// seven numbers (a value and how it is written), one for each of the four alignments, three for
// each cell of the details, then the texts (name, colour, the three attribute fields and the
// cells' texts) cut at NUL bytes. What the reader returns must be those values, and a number
// beyond a 16-bit field or an alignment beyond 0..2 must be refused.
#include "FuzzSupport.h"

#include "database/JetConnection.h"
#include "htmltools/TableHtml.h"
#include "htmltools/TableLayoutFile.h"
#include "htmltools/TableLayoutLibrary.h"

#include <QFile>
#include <QStringDecoder>
#include <QTextCodec>

#include <cmath>
#include <optional>

namespace {

const QString kVersion = QStringLiteral("5.0.0");

QString libraryPath()
{
    static const QString path = [] {
        const QString file = fuzz::scratchFile(QStringLiteral("Config.zk"), QByteArray());
        QFile::remove(file);
        QString error;
        fuzz::check(lw::JetConnection::create(file, &error) != nullptr, "the scratch library can be created",
                    error);
        return file;
    }();
    return path;
}

QString describe(const lw::TableLayout& layout)
{
    QStringList fields{layout.name,
                       layout.rows,
                       layout.columns,
                       layout.width,
                       layout.height,
                       layout.cellSpacing,
                       layout.cellPadding,
                       layout.border,
                       layout.backgroundColor,
                       layout.tableAttributes,
                       layout.rowAttributes,
                       layout.cellAttributes,
                       QString::number(layout.tableHorizontal),
                       QString::number(layout.tableVertical),
                       QString::number(layout.textHorizontal),
                       QString::number(layout.textVertical)};
    return fields.join(QLatin1Char('\n')) + QLatin1Char('\n') + lw::tablelayoutfile::detailsText(layout);
}

bool isAlignment(int index)
{
    return index >= 0 && index <= 2;
}

// A number field as another installation may write it, and the whole number it reads as.
struct NumberField
{
    QString text;
    double value;
};

NumberField numberField(quint8 high, quint8 low, quint8 form)
{
    const int v = qint16(quint16(high << 8 | low));
    switch (form % 8) {
    case 1:
        return {QString::number(v) + QStringLiteral(".4"), v + (v < 0 ? -0.4 : 0.4)};
    case 2:
        return {QString::number(v) + QStringLiteral(".5"), v + (v < 0 ? -0.5 : 0.5)};
    case 3:
        return {QString::number(v + 1), double(v + 1)};
    case 4:
        return {QString::number(v - 1), double(v - 1)};
    case 5:
        return {QString::number(v) + QStringLiteral("px"), double(v)};
    case 6:
        return {QStringLiteral(" ") + QString::number(v) + QStringLiteral(" %"), double(v)};
    default:
        return {QString::number(v), double(v)};
    }
}

// Rounded half to even, as the reader keeps numbers; nothing beyond a 16-bit field.
std::optional<int> whole(double value)
{
    const double rounded = std::nearbyint(value);
    if (rounded < -32768 || rounded > 32767)
        return std::nullopt;
    return int(rounded);
}

struct AlignmentField
{
    const char* text;
    std::optional<int> index;
};
const AlignmentField kAlignments[] = {{"0", 0},
                                      {"1", 1},
                                      {"2", 2},
                                      {"3", std::nullopt},
                                      {"-1", std::nullopt},
                                      {"2.4", 2},
                                      {"2.5", 2},
                                      {"2.6", std::nullopt},
                                      {"-0.4", 0},
                                      {"1x", 1},
                                      {"", 0},
                                      {" 1 ", 1}};

// A text the record can carry: without its separators, line breaks, and (in Windows-1252)
// without the characters the code page lacks.
QString carried(const QByteArray& bytes, bool windows1252, const QString& more = QString())
{
    QTextCodec* codec = QTextCodec::codecForName("Windows-1252");
    QString out;
    for (const QChar c : QString::fromUtf8(bytes)) {
        if (c == QLatin1Char('|') || c == QLatin1Char(']') || c == QLatin1Char('\r') ||
            c == QLatin1Char('\n') || more.contains(c) || c.isSurrogate() ||
            (windows1252 && !codec->canEncode(c)))
            continue;
        out += c;
    }
    return out;
}

struct Built
{
    QByteArray bytes;
    std::optional<lw::TableLayout> layout; // nothing when the file must be refused
    bool ambiguous = false;                // Windows-1252 bytes that are valid UTF-8 too
};

Built buildFile(const QByteArray& input)
{
    const auto byte = [&input](int i) { return 1 + i < input.size() ? quint8(input[1 + i]) : quint8(0); };
    const quint8 options = byte(0);
    const bool windows1252 = options & 1;
    const QString lineBreak = options & 2 ? QStringLiteral("\n") : QStringLiteral("\r\n");
    static const char* const versions[] = {"[Letterwind V5.0.0]",   "[Letterwind V4.4.1]",
                                           "[Letterwind V4.1]",     "[Letterwind V4.0]",
                                           " [Letterwind V5.0.0] ", "[Letterwind V5.0]"};
    const int version = (options >> 2) % 6;
    const bool otherKind = (options & 0xE0) == 0xE0;
    const bool fieldAdded = options & 32;
    const bool fieldLeftOut = (options & 0xC0) == 0x80;
    const quint8 more = byte(1);
    const bool breakInAttributes = more & 1;
    const bool byteOrderMark = more & 2;

    const QList<QByteArray> texts = input.mid(1 + 2 + 7 * 3 + 4 + 6 * 3).split('\0');
    const auto text = [&](int i, const QString& also = QString()) {
        return carried(i < texts.size() ? texts.at(i) : QByteArray(), windows1252, also);
    };

    lw::TableLayout expected;
    bool valid = version < 3 || version == 4;
    QStringList fields(17);
    fields[0] = text(0);
    expected.name = fields[0].trimmed();
    QString* numbers[] = {&expected.width,  &expected.height, &expected.cellPadding, &expected.cellSpacing,
                          &expected.border, &expected.rows,   &expected.columns};
    const int numberPlaces[] = {1, 2, 3, 4, 5, 10, 11};
    for (int i = 0; i < 7; ++i) {
        const NumberField n = numberField(byte(2 + 3 * i), byte(3 + 3 * i), byte(4 + 3 * i));
        fields[numberPlaces[i]] = n.text;
        const auto w = whole(n.value);
        valid = valid && w.has_value();
        *numbers[i] = QString::number(w.value_or(0));
    }
    int* alignments[] = {&expected.tableHorizontal, &expected.tableVertical, &expected.textVertical,
                         &expected.textHorizontal};
    const int alignmentPlaces[] = {8, 9, 14, 15};
    for (int i = 0; i < 4; ++i) {
        const AlignmentField& a = kAlignments[byte(23 + i) % std::size(kAlignments)];
        fields[alignmentPlaces[i]] = QString::fromLatin1(a.text);
        valid = valid && a.index.has_value();
        *alignments[i] = a.index.value_or(0);
    }
    fields[6] = text(1);
    expected.backgroundColor = fields[6];
    fields[7] = text(2);
    expected.tableAttributes = fields[7];
    if (breakInAttributes) {
        // A line break inside the record reads as one blank.
        fields[7] = fields[7].left(fields[7].size() / 2) + lineBreak + fields[7].mid(fields[7].size() / 2);
        expected.tableAttributes.insert(expected.tableAttributes.size() / 2, QLatin1Char(' '));
    }
    fields[12] = text(3);
    expected.rowAttributes = fields[12];
    fields[13] = text(4);
    expected.cellAttributes = fields[13];

    // The cells: row and column from 0 to 102 (those outside 1..100 are skipped), a text of
    // their own; an item without its "§" is skipped too.
    expected.cells.fill(lw::TableLayout::kPlainCell,
                        lw::TableLayout::kMaxRows * lw::TableLayout::kMaxColumns);
    QStringList items;
    for (int i = 0; i < 6; ++i) {
        const int row = byte(27 + 3 * i) % 103;
        const int column = byte(28 + 3 * i) % 103;
        const quint8 kind = byte(29 + 3 * i);
        if (kind % 4 == 3)
            continue;
        const QString cell = text(5 + i, QStringLiteral("\u00b5"));
        const QString position = QString::number(row) + QLatin1Char(',') + QString::number(column);
        if (kind % 4 == 2) {
            QString unmarked = cell;
            items << position + unmarked.remove(QChar(0x00a7));
            continue;
        }
        items << position + QChar(0x00a7) + cell;
        expected.setCell(row, column, cell);
    }
    fields[16] = items.join(QChar(0x00b5));

    // Fields behind the 17th are no part of the layout; one field fewer refuses the file.
    QStringList record = fields;
    if (fieldLeftOut) {
        record.removeLast();
        valid = false;
    } else if (fieldAdded) {
        record << QStringLiteral("more") << QStringLiteral("fields");
    }
    const QString kind = otherKind ? QStringLiteral("[ZkLb Tables]") : QStringLiteral("[ZkLb Table]");
    valid = valid && !otherKind;
    const QString file = QString::fromLatin1(versions[version]) + lineBreak + kind + lineBreak +
                         record.join(QLatin1Char('|')) + lineBreak;
    Built built;
    if (windows1252) {
        built.bytes = QTextCodec::codecForName("Windows-1252")->fromUnicode(file);
        QStringDecoder utf8(QStringConverter::Utf8);
        const QString asUtf8 = utf8.decode(built.bytes);
        built.ambiguous = !utf8.hasError() && asUtf8 != file;
    } else {
        built.bytes = (byteOrderMark ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + file.toUtf8();
    }
    if (valid)
        built.layout = expected;
    return built;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes = fuzz::bytes(data, size);
    std::optional<Built> built;
    if (size > 0 && data[0] == 1) {
        built = buildFile(bytes);
        bytes = built->bytes;
    }
    const lw::tablelayoutfile::ReadResult read = lw::tablelayoutfile::readFile(bytes, kVersion);
    fuzz::check(read.layout.has_value() == read.error.isEmpty(),
                "a file is either read or refused with a message");
    if (built && !built->ambiguous) {
        fuzz::check(read.layout.has_value() == built->layout.has_value(),
                    "a file is read when its values fit and refused otherwise",
                    QString::fromUtf8(bytes.left(2000)));
        if (read.layout) {
            fuzz::check(describe(*read.layout) == describe(*built->layout), "each field is read as written",
                        describe(*built->layout) + QStringLiteral("\n----\n") + describe(*read.layout));
            fuzz::check(read.layout->cells == built->layout->cells, "each cell is read as written",
                        QString::fromUtf8(bytes.left(2000)));
        }
    }
    if (read.layout) {
        const lw::TableLayout& layout = *read.layout;
        fuzz::check(isAlignment(layout.tableHorizontal) && isAlignment(layout.tableVertical) &&
                        isAlignment(layout.textHorizontal) && isAlignment(layout.textVertical),
                    "the alignments are entries of their lists");
        fuzz::check(layout.cells.size() == lw::TableLayout::kMaxRows * lw::TableLayout::kMaxColumns,
                    "the cell grid is whole");
        lw::tablelayoutfile::recordLine(layout);
        lw::tablehtml::tableHtml(layout);
    }

    // The library's import takes the same file and the editor shows what it stored.
    lw::TableLayoutLibrary library(kVersion, libraryPath());
    const auto name = library.importFile(fuzz::scratchFile(QStringLiteral("layout.zklb"), bytes));
    fuzz::check(!name || read.layout, "the library imports only a file the reader takes");
    fuzz::check(name.has_value() || !library.lastError().isEmpty(), "a refused import says why");
    if (name) {
        const auto stored = library.load(*name);
        fuzz::check(stored.has_value(), "an imported layout can be loaded", library.lastError());
        lw::tablehtml::tableHtml(*stored);
        fuzz::check(library.remove(*name), "an imported layout can be removed", library.lastError());

        // Exported and imported again, it is the same layout; a layout the file cannot carry is
        // refused with the reason.
        const QString exported = fuzz::scratchFile(QStringLiteral("exported.zklb"), QByteArray());
        if (!library.exportFile(*stored, exported)) {
            fuzz::check(!lw::tablelayoutfile::unwritableReason(*stored).isEmpty() &&
                            !library.lastError().isEmpty(),
                        "an export is refused only for a layout the file cannot carry", library.lastError());
            return 0;
        }
        const auto again = library.importFile(exported);
        fuzz::check(again.has_value(), "an exported layout can be imported", library.lastError());
        const auto reread = library.load(*again);
        fuzz::check(reread.has_value(), "a layout imported again can be loaded", library.lastError());
        fuzz::check(describe(*reread) == describe(*stored),
                    "a layout exported and imported again is the same",
                    describe(*stored) + QStringLiteral("\n----\n") + describe(*reread));
        fuzz::check(reread->cells == stored->cells, "the cell grid exported and imported again is the same");
        fuzz::check(library.remove(*again), "a layout imported again can be removed", library.lastError());
    }
    return 0;
}
