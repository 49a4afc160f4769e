#pragma once

#include <map>
#include <string>
#include <vector>

// A composed message read back part by part as a mail program reads it, by GMime: the headers
// of every part, and what each leaf holds once its transfer encoding is undone. Standard types
// only: GMime's headers cannot share a source file with Qt's.
namespace readback {

struct MimeLeaf
{
    std::vector<std::string> headerNames;
    std::string mimeType; // "text/plain", lower case
    // The Content-Type's parameters ("charset", "name"...): names lower case, values decoded.
    std::map<std::string, std::string> typeParameters;
    std::string fileName; // decoded, UTF-8; empty when the part names none
    std::string content;  // decoded
};

struct MimeTree
{
    bool parsed = false;
    std::vector<std::string> headerNames; // the message's own
    // The headers of each multipart, outermost first.
    std::vector<std::vector<std::string>> containerHeaderNames;
    std::vector<MimeLeaf> leaves; // in the order the message holds them
};

MimeTree parseMimeTree(const std::string& bytes);

} // namespace readback
