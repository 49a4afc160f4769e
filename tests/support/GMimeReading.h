#pragma once

// GMime only: its headers use "signals" as an identifier, so no Qt header may come in here.
#include <gmime/gmime.h>

#include <functional>
#include <string>
#include <vector>

// What the readers of composed messages share: GMime's parse of the bytes and its parts' headers
// and contents.
namespace readback {

// The names of an object's headers, in order.
std::vector<std::string> headerNames(GMimeObject* object);

// The bytes a part's content holds once its transfer encoding is undone.
std::string decodedBytes(GMimeDataWrapper* content);

// Parses the bytes as a message and hands it to read; false when GMime makes no message of them.
bool readMessage(const std::string& bytes, const std::function<void(GMimeMessage*)>& read);

} // namespace readback
