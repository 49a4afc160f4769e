#pragma once

#include <QString>

namespace lw {

// The body of a new HTML document: an empty page with the marker comments, lines joined by
// CR LF and no line break after the last.
QString newHtmlDocumentTemplate();

// What a new HTML document's working copy holds until its first preview refresh.
QString newHtmlWorkingCopyStub();

} // namespace lw
