// GMime only: its headers use "signals" as an identifier, so no Qt header may come in here.
#include "MimeTree.h"

#include <gmime/gmime.h>

#include <cctype>

namespace fuzz {
namespace {

std::vector<std::string> headerNames(GMimeObject* object)
{
    std::vector<std::string> names;
    GMimeHeaderList* headers = g_mime_object_get_header_list(object);
    for (int i = 0; i < g_mime_header_list_get_count(headers); ++i)
        names.emplace_back(g_mime_header_get_name(g_mime_header_list_get_header_at(headers, i)));
    return names;
}

std::string lower(std::string text)
{
    // std::tolower is undefined for most negative values, which a plain char above 0x7F can be;
    // hence the cast.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Walks the tree depth first, so the leaves come out in message order. A multipart adds only its
// header names; any other object becomes a leaf. One that is neither a multipart nor a GMimePart,
// such as an embedded message, is not descended into and keeps an empty file name and content.
void collect(GMimeObject* object, MimeTree* tree)
{
    if (GMIME_IS_MULTIPART(object)) {
        tree->containerHeaderNames.push_back(headerNames(object));
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
            collect(g_mime_multipart_get_part(multipart, i), tree);
        return;
    }
    MimeLeaf leaf;
    leaf.headerNames = headerNames(object);
    if (GMimeContentType* type = g_mime_object_get_content_type(object)) {
        char* mimeType = g_mime_content_type_get_mime_type(type);
        leaf.mimeType = lower(mimeType ? mimeType : "");
        g_free(mimeType);
    }
    if (GMIME_IS_PART(object)) {
        GMimePart* part = GMIME_PART(object);
        const char* name = g_mime_part_get_filename(part);
        leaf.fileName = name ? name : "";
        if (GMimeDataWrapper* content = g_mime_part_get_content(part)) {
            GMimeStream* decoded = g_mime_stream_mem_new();
            // Writing the wrapper out undoes the transfer encoding, so a base64 part is stored as
            // its decoded bytes.
            g_mime_data_wrapper_write_to_stream(content, decoded);
            GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(decoded));
            // Copied by length, as the bytes may hold NULs, and before the unref, which frees the
            // array along with its stream.
            leaf.content.assign(reinterpret_cast<const char*>(bytes->data), bytes->len);
            g_object_unref(decoded);
        }
    }
    tree->leaves.push_back(std::move(leaf));
}

} // namespace

MimeTree parseMimeTree(const std::string& bytes)
{
    // The composer has set GMime up already; this keeps the count of its users.
    g_mime_init();
    MimeTree tree;
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    // Without a message the tree goes back with no header names and no leaves.
    if (message) {
        tree.parsed = true;
        tree.headerNames = headerNames(GMIME_OBJECT(message));
        if (GMimeObject* body = g_mime_message_get_mime_part(message))
            collect(body, &tree);
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    // Comes after the objects are released; the tree holds its own copies and outlives them.
    g_mime_shutdown();
    return tree;
}

} // namespace fuzz
