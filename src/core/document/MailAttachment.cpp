/*
 * Cuts an attachment's path to its file name for display, leaving a merged row's place-holder
 * whole.
 */
#include "document/MailAttachment.h"

#include "common/PathHelpers.h"

namespace lw {

QString MailAttachment::name() const
{
    return isMerged ? path : fileNameOf(path);
}

} // namespace lw
