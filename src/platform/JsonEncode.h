#pragma once
// The store's own compact encoder behind dumpJson: the JSON library's compact dump, byte for
// byte, several times quicker on a large document. Only Json.cpp uses it.

#include "Json.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Appends the compact encoding of value to out and answers true; answers false (out then holds
// a part) when the value holds something it leaves to the library: a text that is not valid
// UTF-8, binary data or a discarded value.
bool appendCompactJson(const Json& value, std::string& out);

// appendCompactJson of value handed to sink in pieces of about a megabyte, so that the encoding
// of a large document never sits whole in memory. What appendCompactJson leaves to the library
// is written as fallback encodes it. False as soon as sink answers false.
bool writeCompactJson(const Json& value, const std::function<bool(std::string_view)>& sink,
                      const std::function<std::string(const Json&)>& fallback);

// Where one member of a document's top-level object sits in its encoding, as [begin, end) byte
// offsets: its key (from the opening quote) and its value; for a list also each element's bounds
// and the offset of the list's closing bracket.
struct EncodedList {
    std::size_t keyBegin = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::vector<std::pair<std::size_t, std::size_t>> elements;
    std::size_t close = 0;
};
// The top-level members of a document by key.
using EncodedLayout = std::map<std::string, EncodedList, std::less<>>;

// appendCompactJson of value, noting in laid where the value (and, for a list, each element)
// went in out; keyBegin is left as it is.
bool appendCompactMember(const Json& value, std::string& out, EncodedList& laid);

// appendCompactJson of a document (out empty) that also notes where each member of its top-level
// object went, so that one element of a list, or one member, can later be replaced in the bytes.
bool appendCompactDocument(const Json& document, std::string& out, EncodedLayout& layout);
