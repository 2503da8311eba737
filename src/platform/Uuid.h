#pragma once
#include <string>
// An upper-case random UUID v4 text ("3F2504E0-4F89-41D3-9A0C-0305E82C3301").
std::string makeUuid();
