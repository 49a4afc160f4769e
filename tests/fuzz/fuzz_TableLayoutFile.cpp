// A ".zklb" table layout file brought from another installation, imported into the layout
// library and shown by the table editor. A layout imported, exported and imported again is the
// layout first imported.
#include "FuzzSupport.h"

#include "database/JetConnection.h"
#include "htmltools/TableHtml.h"
#include "htmltools/TableLayoutFile.h"
#include "htmltools/TableLayoutLibrary.h"

#include <QFile>

namespace {

const QString kVersion = QStringLiteral("5.0.0");

QString libraryPath()
{
    static const QString path = [] {
        const QString file = fuzz::scratchFile(QStringLiteral("Config.zk"), QByteArray());
        QFile::remove(file);
        QString error;
        fuzz::check(lw::JetConnection::create(file, &error) != nullptr, "the scratch library can be created", error);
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    const lw::tablelayoutfile::ReadResult read = lw::tablelayoutfile::readFile(bytes, kVersion);
    fuzz::check(read.layout.has_value() == read.error.isEmpty(), "a file is either read or refused with a message");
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
