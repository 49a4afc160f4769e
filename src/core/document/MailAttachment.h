#pragma once

#include <QString>

namespace lw {

// One row of a document's attachment list, in the order the rows were added.
struct MailAttachment
{
    // The file's full path, or for a merged row the place-holder "[field]" whose value gives
    // the path of each recipient's file.
    QString path;
    // The file's place-holders are replaced per recipient. Never set on a merged row.
    bool isDynamic = false;
    bool isMerged = false;

    // The text the list shows for the row: the file name, or the place-holder of a merged row.
    QString name() const;

    friend bool operator==(const MailAttachment&, const MailAttachment&) = default;
};

} // namespace lw
