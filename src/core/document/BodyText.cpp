/*
 * Converts text and caret positions between the single-LF lines of an editor and the CR LF lines
 * of a body, and splices text into a body.
 */
#include "document/BodyText.h"

#include <algorithm>

namespace lw::bodytext {

QString fromEditor(const QString& editorText)
{
    QString body;
    body.reserve(editorText.size() + editorText.count('\n'));
    for (const QChar c : editorText) {
        if (c == '\n')
            body += QLatin1String("\r\n");
        else
            body += c;
    }
    return body;
}

QString toEditor(const QString& bodyText)
{
    QString text = bodyText;
    // The pairs have to go first: turning lone CRs into LFs beforehand would make two line breaks
    // out of each CR LF.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace('\r', '\n');
    return text;
}

int toBodyPosition(const QString& editorText, int editorPosition)
{
    const int end = std::clamp(editorPosition, 0, int(editorText.size()));
    int lineFeeds = 0;
    for (int i = 0; i < end; ++i) {
        if (editorText[i] == '\n')
            ++lineFeeds;
    }
    return end + lineFeeds;
}

int toEditorPosition(const QString& editorText, int bodyPosition)
{
    int body = 0;
    int i = 0;
    for (; i < editorText.size(); ++i) {
        const int width = editorText[i] == '\n' ? 2 : 1;
        // A line end is passed only when both its characters fit. In "a\nb", body position 2 gives
        // 1, the end of the first line, and 3 gives 2.
        if (body + width > bodyPosition)
            break;
        body += width;
    }
    return i;
}

Edit replaceSelection(const QString& body, int start, int length, const QString& insert)
{
    const int from = std::clamp(start, 0, int(body.size()));
    const int count = std::clamp(length, 0, int(body.size()) - from);
    Edit e;
    e.text = body.left(from) + insert + body.mid(from + count);
    e.caret = from + int(insert.size());
    return e;
}

} // namespace lw::bodytext
