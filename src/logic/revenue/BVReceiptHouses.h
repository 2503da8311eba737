#pragma once
// The saved houses offered under a house-name field (the receipt form's selling houses, the
// invoice form's loading houses), and the question of whether a receipt names a new selling house.

#include "Json.h"

#include <string>
#include <string_view>

// At most six saved houses, in stored order, whose folded name holds the folded text (every
// house with a text name when the text is empty).
Json savedHouseSuggestions(const Json& houses, std::string_view text);
// The trimmed name, when it is not empty and no saved selling house has its folded form;
// else an empty text.
std::string receiptNewHouseName(std::string_view houseName);
