// GMime only: its headers use "signals" as an identifier, so no Qt header may come in here.
#include "ParsedMessage.h"

#include "GMimeReading.h"

#include <algorithm>

namespace fuzz {
namespace {

using readback::decodedBytes;
using readback::headerNames;
using readback::readMessage;

bool isEncodedWord(const std::string& token)
{
    return token.size() > 4 && token.compare(0, 2, "=?") == 0 && token.compare(token.size() - 2, 2, "?=") == 0;
}

// An unstructured header's text (RFC 2047 6.2): each encoded word decoded on its own, the
// blanks between two adjacent encoded words dropped.
std::string decodeText(const char* raw)
{
    std::string unfolded;
    for (const char* c = raw; *c; ++c) {
        if (*c != '\r' && *c != '\n')
            unfolded += *c;
    }
    std::string text;
    bool lastEncoded = false;
    std::size_t pos = 0;
    while (pos < unfolded.size()) {
        const std::size_t start = unfolded.find_first_not_of(" \t", pos);
        if (start == std::string::npos) {
            text += unfolded.substr(pos);
            break;
        }
        const std::size_t end = std::min(unfolded.find_first_of(" \t", start), unfolded.size());
        const std::string blanks = unfolded.substr(pos, start - pos);
        const std::string token = unfolded.substr(start, end - start);
        const bool encoded = isEncodedWord(token);
        if (!(encoded && lastEncoded))
            text += blanks;
        if (encoded) {
            char* decoded = g_mime_utils_header_decode_text(nullptr, token.c_str());
            text += decoded;
            g_free(decoded);
        } else {
            text += token;
        }
        lastEncoded = encoded;
        pos = end;
    }
    return text;
}

// The raw text of a header of the message; empty when it has none.
std::string rawHeader(GMimeMessage* message, const char* name)
{
    GMimeHeader* header = g_mime_header_list_get_header(g_mime_object_get_header_list(GMIME_OBJECT(message)), name);
    const char* raw = header ? g_mime_header_get_raw_value(header) : nullptr;
    return raw ? raw : "";
}

// A header's text as written, unfolded (RFC 5322 2.2.3: the line breaks of a fold go, the
// blank after each stays).
std::string unfoldedText(const std::string& raw)
{
    std::string text;
    for (char c : raw) {
        if (c != '\r' && c != '\n')
            text += c;
    }
    return text;
}

// The first mailbox of a list: its count, name and address.
int firstMailbox(InternetAddressList* list, std::string* name, std::string* address)
{
    if (!list)
        return 0;
    const int count = internet_address_list_length(list);
    if (count > 0) {
        InternetAddress* first = internet_address_list_get_address(list, 0);
        const char* shown = internet_address_get_name(first);
        *name = shown ? shown : "";
        if (INTERNET_ADDRESS_IS_MAILBOX(first)) {
            const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(first));
            *address = addr ? addr : "";
        }
    }
    return count;
}

// A leaf part's decoded content: a text part's text in UTF-8, any other part's bytes.
std::string partContent(GMimePart* part)
{
    if (GMIME_IS_TEXT_PART(part)) {
        char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
        std::string content = text ? text : "";
        g_free(text);
        return content;
    }
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    if (!wrapper)
        return {};
    return decodedBytes(wrapper);
}

void collectParts(GMimeObject* object, ParsedMessage& result)
{
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
            collectParts(g_mime_multipart_get_part(multipart, i), result);
        return;
    }
    ParsedMessage::Part part;
    part.headerNames = headerNames(object);
    if (GMIME_IS_PART(object)) {
        const char* name = g_mime_part_get_filename(GMIME_PART(object));
        part.fileName = name ? name : "";
        part.content = partContent(GMIME_PART(object));
    }
    result.parts.push_back(part);
}

} // namespace

ParsedMessage parseMessage(const std::string& bytes)
{
    ParsedMessage result;
    result.parsed = readMessage(bytes, [&result](GMimeMessage* message) {
        result.headerNames = headerNames(GMIME_OBJECT(message));
        if (GMimeObject* body = g_mime_message_get_mime_part(message)) {
            result.partHeaderNames = headerNames(body);
            result.multipart = GMIME_IS_MULTIPART(body);
            collectParts(body, result);
        }
        result.subject = decodeText(rawHeader(message, "Subject").c_str());
        const std::string from = rawHeader(message, "From");
        result.fromNameReadable = from.find("=?") == from.rfind("=?");
        std::string unused;
        result.fromCount = firstMailbox(g_mime_message_get_from(message), &result.fromName, &result.fromAddress);
        result.toCount = firstMailbox(g_mime_message_get_to(message), &unused, &result.toAddress);
        result.toWritten = unfoldedText(rawHeader(message, "To"));
        result.replyToCount = firstMailbox(g_mime_message_get_reply_to(message), &unused, &result.replyToAddress);
        result.priority = unfoldedText(rawHeader(message, "X-Priority"));
        result.receiptTo = unfoldedText(rawHeader(message, "Disposition-Notification-To"));
    });
    return result;
}

} // namespace fuzz
