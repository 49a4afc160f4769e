#pragma once

#include <string>
#include <vector>

// A composed message read back as a mail program reads it, by GMime. Standard types only: GMime's
// headers cannot share a source file with Qt's.
namespace fuzz {

struct ParsedMessage
{
    bool parsed = false;
    std::vector<std::string> headerNames; // the message's own headers, in order
    std::vector<std::string> partHeaderNames; // those of its body part (Content-...)
    std::string subject;                  // decoded word by word, UTF-8
    int fromCount = 0;
    std::string fromName;    // decoded, UTF-8
    // GMime 3.2.13's reader joins the base64 of adjacent encoded words before decoding them,
    // and loses what follows a word that ends in padding: a name written as more than one such
    // word is not read back faithfully by it (the subject is decoded word by word here).
    bool fromNameReadable = true;
    std::string fromAddress; // as the header writes it
    int toCount = 0;
    std::string toAddress; // as GMime reads it: a domain's ASCII form may come back decoded
    std::string toWritten; // the To header's text as written, unfolded
    int replyToCount = 0;
    std::string replyToAddress;
    std::string priority;  // the X-Priority header's text, unfolded; empty without one
    std::string receiptTo; // the Disposition-Notification-To header's text, unfolded
    // The message's leaf parts in order: the text first, then the attachments.
    struct Part
    {
        std::vector<std::string> headerNames;
        std::string fileName; // UTF-8; empty for the text
        std::string content;  // decoded: the text as UTF-8, an attachment's bytes
    };
    std::vector<Part> parts;
    bool multipart = false; // the body is a multipart holding the parts
};

ParsedMessage parseMessage(const std::string& bytes);

} // namespace fuzz
