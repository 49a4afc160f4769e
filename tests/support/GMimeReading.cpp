/*
 * Wraps GMime's parser and streams so that callers get plain standard strings and need not release
 * GMime objects.
 */
#include "GMimeReading.h"

namespace readback {

std::vector<std::string> headerNames(GMimeObject* object)
{
    std::vector<std::string> names;
    GMimeHeaderList* headers = g_mime_object_get_header_list(object);
    for (int i = 0; i < g_mime_header_list_get_count(headers); ++i)
        names.emplace_back(g_mime_header_get_name(g_mime_header_list_get_header_at(headers, i)));
    return names;
}

std::string decodedBytes(GMimeDataWrapper* content)
{
    // The byte array belongs to the memory stream, so its bytes are copied into the result before
    // the stream is released.
    GMimeStream* decoded = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(content, decoded);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(decoded));
    std::string result(reinterpret_cast<const char*>(bytes->data), bytes->len);
    g_object_unref(decoded);
    return result;
}

bool readMessage(const std::string& bytes, const std::function<void(GMimeMessage*)>& read)
{
    // The composer has set GMime up already; this keeps the count of its users.
    g_mime_init();
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    const bool parsed = message != nullptr;
    // The message lives only while read runs: whatever the callback wants to keep it must copy.
    // When parsing fails, read is not called, but the parser and stream are still released.
    if (parsed) {
        read(message);
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    g_mime_shutdown();
    return parsed;
}

} // namespace readback
