#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Composes one outgoing message. The interface holds standard types only: the composer is
// built on GMime, whose headers cannot share a source file with Qt's.
namespace lw::mime {

struct AttachedFile
{
    std::string path;        // file to read, UTF-8
    std::string fileName;    // name shown to the recipient, UTF-8, no control characters
    std::string contentType; // "type/subtype"; empty gives application/octet-stream
    // The file's content as encodeAttachment() gave it, so that a file sent with every message
    // is read and encoded once; nothing: the file is read when the message is written.
    std::shared_ptr<const std::string> encoded = nullptr;
    // For a text type: what textCharset() gave for the file, so that a file sent with every
    // message is read for it once; nothing: the file is read for it as the message is composed.
    std::optional<std::string> charset = std::nullopt;
};

// The charset a text file's bytes are in, as its part declares it: "us-ascii" when they are all
// ASCII (RFC 2046 4.1.2 asks for the narrowest charset that holds the text, as the body is
// declared), "utf-8" when they are UTF-8, empty when they are neither (some 8-bit charset that
// the bytes do not name): such a file goes out as application/octet-stream. Nothing, with the
// reason in *error, when the file cannot be read.
std::optional<std::string> textCharset(const std::string& path, std::string* error);

// The content of an attachment encoded as the message carries it (base64, the same bytes a
// message composed from the file holds); nothing, with the reason in *error, when the file
// cannot be read.
std::shared_ptr<const std::string> encodeAttachment(const std::string& path, std::string* error);

// Every text is UTF-8. Header texts and addresses must hold no control characters: GMime writes
// some of them raw, and a line break there would start a header of its own.
struct MailParts
{
    std::string senderName;
    std::string senderAddress;
    std::string replyTo; // empty: no Reply-To header
    std::string recipient;
    std::string subject;
    std::string body; // any line ends; they go out as CR LF
    bool html = false;
    int priority = 0;         // 1 high, 3 normal, 5 low; anything else writes no priority
    bool readReceipt = false; // asks the recipient's program for a disposition notification
    std::vector<AttachedFile> attachments;
};

struct ComposedMail
{
    std::string bytes; // the whole message with CR LF line ends, ready for the DATA command
    std::int64_t size = 0; // bytes written (in memory: bytes.size())
    std::string error; // empty when the message could be written
};

// The message in memory.
ComposedMail composeMessage(const MailParts& parts);
// The message written into an open file, from its current offset; bytes stays empty. The
// attachments are read and encoded a block at a time, so memory does not grow with their size.
ComposedMail composeMessage(const MailParts& parts, int fileDescriptor);

} // namespace lw::mime
