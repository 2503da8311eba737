#pragma once
// The store's own compact encoder behind dumpJson: the JSON library's compact dump, byte for
// byte, several times quicker on a large document. Only Json.cpp uses it.

#include "Json.h"

#include <string>

// Appends the compact encoding of value to out and answers true; answers false (out then holds
// a part) when the value holds something it leaves to the library: a text that is not valid
// UTF-8, binary data or a discarded value.
bool appendCompactJson(const Json& value, std::string& out);
