#pragma once
// The selling houses the receipt form offers under its house-name field, and the question of
// whether a saved receipt names a house not yet saved.

#include "Json.h"

#include <string>
#include <string_view>

// At most six saved houses, in stored order, whose folded name holds the folded text (every
// house with a text name when the text is empty).
Json receiptHouseSuggestions(const Json& houses, std::string_view text);
// The trimmed name, when it is not empty and no saved selling house has its folded form;
// else an empty text.
std::string receiptNewHouseName(std::string_view houseName);
