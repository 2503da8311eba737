#pragma once
// The store's own compact encoder behind dumpJson: the JSON library's compact dump, byte for
// byte, several times quicker on a large document. Only Json.cpp uses it.

#include "Json.h"

#include <string>
#include <vector>

// Appends the compact encoding of value to out and answers true; answers false (out then holds
// a part) when the value holds something it leaves to the library: a text that is not valid
// UTF-8, binary data or a discarded value.
bool appendCompactJson(const Json& value, std::string& out);

// The same encoding in pieces that, written one after another, are those bytes. The long lists
// of a large document's top-level object are cut into slices encoded on threads of their own:
// walking a large parse is bound by memory, and each core brings its own. False as above.
bool compactJsonPieces(const Json& value, std::vector<std::string>& pieces);
