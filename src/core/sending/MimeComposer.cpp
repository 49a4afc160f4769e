// GMime only: its headers use "signals" as an identifier, so no Qt header may come in here.
#include "sending/MimeComposer.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace lw::mime {

namespace {

void initGMime()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_mime_init();
        std::atexit(g_mime_shutdown);
    });
}

// Owns one GObject reference.
template <typename T> struct Ref
{
    T* p = nullptr;
    explicit Ref(T* object) : p(object) {}
    ~Ref()
    {
        if (p)
            g_object_unref(p);
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
};

// Text goes into base64 in its canonical form, lines ended by CR LF (RFC 2045 6.8); GMime's
// other encoders and the DOS newline format leave CR LF as it is.
std::string withCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            out += "\r\n";
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string domainOf(const std::string& address)
{
    const auto at = address.rfind('@');
    if (at == std::string::npos || at + 1 >= address.size())
        return "localhost";
    return address.substr(at + 1);
}

// A random value drawn once per process, and a counter of the values made from it.
guint64 processValue()
{
    static const guint64 value = (guint64(g_random_int()) << 32) | g_random_int();
    return value;
}

guint64 nextMessageNumber()
{
    static std::atomic<guint64> counter{0};
    return ++counter;
}

// RFC 5322 3.6.4: an identifier unique for ever, written as the id's left part and the
// sender's domain. A random value drawn once per process, the time in microseconds and a
// counter make each left part, without asking the system for randomness for every recipient.
// A domain outside plain ASCII letters, digits, dots and hyphens is left to GMime, which
// encodes it.
std::string messageId(const std::string& domain)
{
    const bool plain = !domain.empty() && std::all_of(domain.begin(), domain.end(), [](char c) {
        return g_ascii_isalnum(c) || c == '.' || c == '-';
    });
    if (!plain) {
        char* id = g_mime_utils_generate_message_id(domain.c_str());
        std::string result(id);
        g_free(id);
        return result;
    }
    char left[64];
    std::snprintf(left, sizeof left, "%" G_GINT64_MODIFIER "x.%" G_GINT64_MODIFIER "x.%" G_GINT64_MODIFIER "u",
                  guint64(g_get_real_time()), processValue(), nextMessageNumber());
    return std::string(left) + '@' + domain;
}

// RFC 2046 5.1.1: a boundary no part may hold. "=-" starts no line of quoted-printable or
// base64 text, and the rest is unique to the message as its id is, so a part would have to
// guess it; GMime's own boundary would read the system's randomness for every recipient. Of one
// length, so that messages of the same content have the same size.
std::string multipartBoundary()
{
    char boundary[80];
    std::snprintf(boundary, sizeof boundary,
                  "=-%016" G_GINT64_MODIFIER "x.%016" G_GINT64_MODIFIER "x.%016" G_GINT64_MODIFIER "x",
                  processValue(), guint64(g_get_real_time()), nextMessageNumber());
    return boundary;
}

const char* priorityHeader(int priority)
{
    switch (priority) {
    case 1:
        return "1 (Highest)";
    case 3:
        return "3 (Normal)";
    case 5:
        return "5 (Lowest)";
    default:
        return nullptr;
    }
}

// RFC 2047 6.2: a reader decodes whatever looks like an encoded word, and GMime writes such
// text as it is: a name or subject holding "=?" would show as some other text, line breaks and
// header names included. Nor does GMime escape an "=" in the "Q" words it makes of a name
// (RFC 2047 4.2): "Zoë=FF" would read "Zoëÿ". Such text is written whole as encoded words of
// its own, so that it reads back as it was typed. Each word keeps within 75 characters
// (RFC 2047 2): "=?utf-8?b?" and "?=" leave 63 for base64, which is 45 bytes, and no character
// is split between two words (RFC 2047 5).
std::string headerText(const std::string& text)
{
    const bool outsideAscii =
        std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    const bool encodedByGMime = outsideAscii && text.find('=') != std::string::npos;
    if (text.find("=?") == std::string::npos && !encodedByGMime)
        return text;
    constexpr std::size_t kBytesPerWord = 45;
    std::string out;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = std::min(text.size(), start + kBytesPerWord);
        while (end < text.size() && end > start + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(text.data() + start), end - start);
        if (!out.empty())
            out += ' ';
        out += "=?utf-8?b?";
        out += base64;
        out += "?=";
        g_free(base64);
        start = end;
    }
    return out;
}

// The same mailbox: the same local part, and the same domain whatever the case of its letters.
bool isSameMailbox(const std::string& a, const char* b)
{
    const std::string other(b ? b : "");
    const auto at = a.rfind('@');
    const auto otherAt = other.rfind('@');
    if (at != otherAt || a.compare(0, at, other, 0, otherAt) != 0)
        return false;
    return at == std::string::npos || g_ascii_strcasecmp(a.c_str() + at, other.c_str() + otherAt) == 0;
}

// Whether the list holds exactly this one address and writes it so that a reader takes it back
// as that address or as none, never as another one or as more than one: the headers must name
// the addresses the envelope names. GMime writes a domain in its ASCII form (IDNA), which the
// address holds already. Text that is no address at all (with address checks off) stays as it
// is, in the header as in the envelope.
bool holdsExactly(InternetAddressList* list, const std::string& address)
{
    if (internet_address_list_length(list) != 1)
        return false;
    InternetAddress* only = internet_address_list_get_address(list, 0);
    if (!INTERNET_ADDRESS_IS_MAILBOX(only) ||
        !isSameMailbox(address, internet_address_mailbox_get_idn_addr(INTERNET_ADDRESS_MAILBOX(only))))
        return false;
    char* written = internet_address_list_to_string(list, nullptr, TRUE);
    InternetAddressList* reread = internet_address_list_parse(nullptr, written);
    g_free(written);
    if (!reread)
        return true;
    bool same = internet_address_list_length(reread) <= 1;
    if (same && internet_address_list_length(reread) == 1) {
        InternetAddress* back = internet_address_list_get_address(reread, 0);
        same = INTERNET_ADDRESS_IS_MAILBOX(back) &&
               isSameMailbox(address, internet_address_mailbox_get_idn_addr(INTERNET_ADDRESS_MAILBOX(back)));
    }
    g_object_unref(reread);
    return same;
}

// RFC 5322 2.1.1: no line of more than 998 characters. Text that is all US-ASCII, without NUL
// and within that length goes out as it is; other text is encoded, in base64 when most of it
// would have to be escaped anyway (the rule GMime applies to 7-bit transports).
GMimeContentEncoding bodyEncoding(const std::string& text, bool* isAscii)
{
    std::size_t escaped = 0;
    std::size_t lineLength = 0;
    bool longLine = false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || byte == 0)
            ++escaped;
        if (byte == '\n') {
            lineLength = 0;
        } else if (++lineLength > 998) {
            longLine = true;
        }
    }
    *isAscii = escaped == 0;
    if (escaped == 0 && !longLine)
        return GMIME_CONTENT_ENCODING_7BIT;
    return escaped > text.size() * 17 / 100 ? GMIME_CONTENT_ENCODING_BASE64
                                            : GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE;
}

GMimeObject* makeBody(const MailParts& parts)
{
    // The text is UTF-8 already: it is declared as such and written without a charset
    // conversion, which would only cost time for every recipient.
    std::string text = withCrLf(parts.body);
    // The message ends with a line end (RFC 5321 4.1.1.4).
    if (!text.empty() && text.back() != '\n')
        text += "\r\n";
    bool isAscii = true;
    const GMimeContentEncoding encoding = bodyEncoding(text, &isAscii);
    GMimeTextPart* part = g_mime_text_part_new_with_subtype(parts.html ? "html" : "plain");
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(part), "charset", isAscii ? "us-ascii" : "utf-8");
    Ref<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(text.data(), text.size()));
    Ref<GMimeDataWrapper> content(g_mime_data_wrapper_new_with_stream(stream.p, GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(GMIME_PART(part), content.p);
    g_mime_part_set_content_encoding(GMIME_PART(part), encoding);
    return GMIME_OBJECT(part);
}

GMimeStream* openAttachment(const std::string& path, std::string* error)
{
    GError* err = nullptr;
    GMimeStream* stream = g_mime_stream_fs_open(path.c_str(), O_RDONLY, 0, &err);
    if (!stream) {
        *error = "Cannot read the attachment " + path + (err ? std::string(": ") + err->message : "");
        if (err)
            g_error_free(err);
    }
    return stream;
}

GMimeObject* makeAttachment(const AttachedFile& attachment, std::string* error)
{
    // Content encoded already is written as it is: GMime copies a content whose encoding is
    // the part's own instead of encoding it again.
    GMimeStream* stream = nullptr;
    GMimeContentEncoding contentEncoding = GMIME_CONTENT_ENCODING_DEFAULT;
    if (attachment.encoded) {
        stream = g_mime_stream_mem_new_with_buffer(attachment.encoded->data(), attachment.encoded->size());
        contentEncoding = GMIME_CONTENT_ENCODING_BASE64;
    } else {
        stream = openAttachment(attachment.path, error);
    }
    if (!stream)
        return nullptr;
    std::string type = attachment.contentType.empty() ? "application/octet-stream" : attachment.contentType;
    const auto slash = type.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 >= type.size())
        type = "application/octet-stream";
    // RFC 2046 4.1.2: a text part without a charset is read as US-ASCII, and readers show
    // anything else in it as Latin-1 or worse. Bytes that are neither ASCII nor UTF-8 do not
    // tell their charset, and any one named would be a guess: they go as bytes, which readers
    // hand, under the file's name, to a program that reads the charset from the file itself,
    // rather than show them garbled under a charset they do not have.
    std::optional<std::string> charset;
    if (type.compare(0, 5, "text/") == 0) {
        charset = attachment.charset ? attachment.charset : textCharset(attachment.path, error);
        if (!charset) {
            g_object_unref(stream);
            return nullptr;
        }
        if (charset->empty())
            type = "application/octet-stream";
    }
    const std::string major = type.substr(0, type.find('/'));
    const std::string minor = type.substr(type.find('/') + 1);

    GMimePart* part = g_mime_part_new_with_type(major.c_str(), minor.c_str());
    if (charset && !charset->empty())
        g_mime_object_set_content_type_parameter(GMIME_OBJECT(part), "charset", charset->c_str());
    Ref<GMimeDataWrapper> content(g_mime_data_wrapper_new_with_stream(stream, contentEncoding));
    g_object_unref(stream);
    g_mime_part_set_content(part, content.p);
    // Sets the attachment disposition and the file name, RFC 2231-encoded where it is not ASCII.
    g_mime_part_set_filename(part, attachment.fileName.c_str());
    // Base64 keeps the file's bytes exactly, line ends included.
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    return GMIME_OBJECT(part);
}

} // namespace

std::optional<std::string> textCharset(const std::string& path, std::string* error)
{
    initGMime();
    Ref<GMimeStream> file(openAttachment(path, error));
    if (!file.p)
        return std::nullopt;
    // A block at a time, so that a large file costs no memory; a character cut by the end of a
    // block is checked with the next one.
    constexpr std::size_t kBlock = 64 * 1024;
    std::string buffer(kBlock + 4, '\0');
    std::size_t carried = 0;
    bool isAscii = true;
    for (;;) {
        const gssize read = g_mime_stream_read(file.p, buffer.data() + carried, kBlock);
        if (read < 0) {
            *error = "Cannot read the attachment " + path;
            return std::nullopt;
        }
        if (read == 0)
            break;
        const std::size_t length = carried + std::size_t(read);
        const char* bytes = buffer.data();
        if (isAscii)
            isAscii = std::all_of(bytes, bytes + length,
                                  [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        const char* end = nullptr;
        // NUL counts as no text: GLib refuses it, as mail readers do in a text part.
        if (g_utf8_validate_len(bytes, gsize(length), &end)) {
            carried = 0;
            continue;
        }
        const std::size_t rest = std::size_t(bytes + length - end);
        if (rest >= 4 || g_utf8_get_char_validated(end, gssize(rest)) != gunichar(-2))
            return std::string();
        std::memmove(buffer.data(), end, rest);
        carried = rest;
    }
    // A file that ends inside a character is no UTF-8 either.
    if (carried > 0)
        return std::string();
    return std::string(isAscii ? "us-ascii" : "utf-8");
}

std::shared_ptr<const std::string> encodeAttachment(const std::string& path, std::string* error)
{
    initGMime();
    Ref<GMimeStream> file(openAttachment(path, error));
    if (!file.p)
        return nullptr;
    // The filter the part's writer puts between a content and the message.
    Ref<GMimeStream> out(g_mime_stream_mem_new());
    Ref<GMimeStream> filtered(g_mime_stream_filter_new(out.p));
    Ref<GMimeFilter> base64(g_mime_filter_basic_new(GMIME_CONTENT_ENCODING_BASE64, TRUE));
    g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.p), base64.p);
    if (g_mime_stream_write_to_stream(file.p, filtered.p) < 0 || g_mime_stream_flush(filtered.p) < 0) {
        *error = "Cannot read the attachment " + path;
        return nullptr;
    }
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.p));
    return std::make_shared<const std::string>(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

namespace {

// The whole message as GMime objects; nothing, with the reason in *error, when it cannot be
// made. The attachments are streams over their files, read only when the message is written.
GMimeMessage* buildMessage(const MailParts& parts, std::string* error)
{
    initGMime();
    Ref<GMimeMessage> message(g_mime_message_new(FALSE));
    const std::string senderName = headerText(parts.senderName);
    g_mime_message_add_mailbox(message.p, GMIME_ADDRESS_TYPE_FROM,
                               senderName.empty() ? nullptr : senderName.c_str(), parts.senderAddress.c_str());
    g_mime_message_add_mailbox(message.p, GMIME_ADDRESS_TYPE_TO, nullptr, parts.recipient.c_str());
    if (!holdsExactly(g_mime_message_get_addresses(message.p, GMIME_ADDRESS_TYPE_TO), parts.recipient)) {
        *error = "The recipient address cannot be written as one address : " + parts.recipient;
        return nullptr;
    }
    if (!holdsExactly(g_mime_message_get_addresses(message.p, GMIME_ADDRESS_TYPE_FROM), parts.senderAddress)) {
        *error = "The sender address cannot be written as one address : " + parts.senderAddress;
        return nullptr;
    }
    if (!parts.replyTo.empty()) {
        g_mime_message_add_mailbox(message.p, GMIME_ADDRESS_TYPE_REPLY_TO, nullptr, parts.replyTo.c_str());
        if (!holdsExactly(g_mime_message_get_addresses(message.p, GMIME_ADDRESS_TYPE_REPLY_TO), parts.replyTo)) {
            *error = "The reply address cannot be written as one address : " + parts.replyTo;
            return nullptr;
        }
    }
    g_mime_message_set_subject(message.p, headerText(parts.subject).c_str(), nullptr);

    // GMime adds MIME-Version itself, but neither Date nor Message-Id (RFC 5322 3.6.1, 3.6.4).
    // The local time zone is looked up once: GLib would read the system's zone files for each
    // message.
    static GTimeZone* const zone = g_time_zone_new_local();
    GDateTime* now = g_date_time_new_now(zone);
    g_mime_message_set_date(message.p, now);
    g_date_time_unref(now);
    g_mime_message_set_message_id(message.p, messageId(domainOf(parts.senderAddress)).c_str());

    if (const char* priority = priorityHeader(parts.priority))
        g_mime_object_set_header(GMIME_OBJECT(message.p), "X-Priority", priority, nullptr);
    if (parts.readReceipt) {
        // RFC 8098 2.1: where the recipient's program should send the disposition notification.
        // GMime writes this header as an address list: text that is no address (a merged sender
        // with the address checks off) would leave it empty and without its line end, so that
        // the next header became its value. No notification could be sent there anyway.
        const std::string to = "<" + parts.senderAddress + ">";
        InternetAddressList* receiptTo = internet_address_list_parse(nullptr, to.c_str());
        if (receiptTo && holdsExactly(receiptTo, parts.senderAddress))
            g_mime_object_set_header(GMIME_OBJECT(message.p), "Disposition-Notification-To", to.c_str(), nullptr);
        if (receiptTo)
            g_object_unref(receiptTo);
    }

    GMimeObject* body = makeBody(parts);
    if (parts.attachments.empty()) {
        g_mime_message_set_mime_part(message.p, body);
        g_object_unref(body);
    } else {
        // The content type carries its boundary before the part gets it: given one without,
        // GMime draws a boundary of its own from the system's randomness.
        Ref<GMimeContentType> type(g_mime_content_type_new("multipart", "mixed"));
        g_mime_content_type_set_parameter(type.p, "boundary", multipartBoundary().c_str());
        Ref<GMimeMultipart> mixed(static_cast<GMimeMultipart*>(g_object_new(GMIME_TYPE_MULTIPART, nullptr)));
        g_mime_object_set_content_type(GMIME_OBJECT(mixed.p), type.p);
        g_mime_multipart_add(mixed.p, body);
        g_object_unref(body);
        for (const AttachedFile& attachment : parts.attachments) {
            GMimeObject* part = makeAttachment(attachment, error);
            if (!part)
                return nullptr;
            g_mime_multipart_add(mixed.p, part);
            g_object_unref(part);
        }
        g_mime_message_set_mime_part(message.p, GMIME_OBJECT(mixed.p));
    }
    GMimeMessage* built = message.p;
    message.p = nullptr;
    return built;
}

// Writes the message; -1 when it could not be written.
gint64 writeMessage(GMimeMessage* message, GMimeStream* out)
{
    GMimeFormatOptions* options = g_mime_format_options_new();
    // libcurl sends the bytes as they are (it only dot-stuffs), so they must be CR LF already.
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    const ssize_t written = g_mime_object_write_to_stream(GMIME_OBJECT(message), options, out);
    g_mime_format_options_free(options);
    return written < 0 ? -1 : written;
}

} // namespace

ComposedMail composeMessage(const MailParts& parts)
{
    ComposedMail result;
    Ref<GMimeMessage> message(buildMessage(parts, &result.error));
    if (!message.p)
        return result;
    Ref<GMimeStream> out(g_mime_stream_mem_new());
    if (writeMessage(message.p, out.p) < 0) {
        result.error = "The message could not be composed (an attachment could not be read)";
        return result;
    }
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.p));
    result.bytes.assign(reinterpret_cast<const char*>(bytes->data), bytes->len);
    result.size = gint64(result.bytes.size());
    return result;
}

ComposedMail composeMessage(const MailParts& parts, int fileDescriptor)
{
    ComposedMail result;
    Ref<GMimeMessage> message(buildMessage(parts, &result.error));
    if (!message.p)
        return result;
    // The descriptor stays the caller's.
    Ref<GMimeStream> out(g_mime_stream_fs_new(fileDescriptor));
    g_mime_stream_fs_set_owner(GMIME_STREAM_FS(out.p), FALSE);
    const off_t start = lseek(fileDescriptor, 0, SEEK_CUR);
    errno = 0;
    const bool written = writeMessage(message.p, out.p) >= 0;
    const off_t end = lseek(fileDescriptor, 0, SEEK_CUR);
    // What GMime counts as written leaves out what its filters add; the file knows.
    result.size = written && start >= 0 && end >= start ? gint64(end - start) : -1;
    if (result.size < 0) {
        const int cause = errno;
        result.error = "The message could not be composed";
        if (cause != 0)
            result.error += std::string(" : ") + std::strerror(cause);
        result.size = 0;
    }
    return result;
}

} // namespace lw::mime
