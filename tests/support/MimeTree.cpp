// GMime only: its headers use "signals" as an identifier, so no Qt header may come in here.
#include "MimeTree.h"

#include "GMimeReading.h"

#include <cctype>

namespace readback {
namespace {

std::string lower(std::string text)
{
    // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
    // for non-ASCII bytes.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Walks the tree depth first: each multipart adds its header names before its children are
// visited, and everything else becomes a leaf. A multipart holding text and another multipart of
// two parts gives two containers and three leaves, in message order.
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
        // This string is the caller's to free, unlike the parameter and file names below, which
        // are only borrowed.
        char* mimeType = g_mime_content_type_get_mime_type(type);
        leaf.mimeType = lower(mimeType ? mimeType : "");
        g_free(mimeType);
        GMimeParamList* parameters = g_mime_content_type_get_parameters(type);
        for (int i = 0; parameters && i < g_mime_param_list_length(parameters); ++i) {
            GMimeParam* parameter = g_mime_param_list_get_parameter_at(parameters, i);
            const char* value = g_mime_param_get_value(parameter);
            // Names are lowercased for lookup while values keep their case; if a name repeats, the
            // last value wins.
            leaf.typeParameters[lower(g_mime_param_get_name(parameter))] = value ? value : "";
        }
    }
    // Leaves that are not a GMimePart, such as an attached message, keep an empty file name and
    // content.
    if (GMIME_IS_PART(object)) {
        GMimePart* part = GMIME_PART(object);
        const char* name = g_mime_part_get_filename(part);
        leaf.fileName = name ? name : "";
        if (GMimeDataWrapper* content = g_mime_part_get_content(part))
            leaf.content = decodedBytes(content);
    }
    tree->leaves.push_back(std::move(leaf));
}

} // namespace

MimeTree parseMimeTree(const std::string& bytes)
{
    MimeTree tree;
    // If parsing fails the callback never runs, and only the parsed flag is set.
    tree.parsed = readMessage(bytes, [&tree](GMimeMessage* message) {
        tree.headerNames = headerNames(GMIME_OBJECT(message));
        if (GMimeObject* body = g_mime_message_get_mime_part(message))
            collect(body, &tree);
    });
    return tree;
}

} // namespace readback
