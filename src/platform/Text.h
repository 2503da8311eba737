#pragma once
// Text folding for search and for house-name keys (ICU): trim Unicode blanks, NFD, drop combining
// marks, lower case, "đ"/"Đ" to "d". "nha dau" then finds "Nhà Dầu".

#include <string>
#include <string_view>

std::string trimUnicode(std::string_view text);
std::string foldText(std::string_view text);
// Case- and diacritic-insensitive containment; an empty needle is contained in everything.
bool foldedContains(std::string_view haystack, std::string_view needle);
// The text with its first character in upper case ("thứ tư" -> "Thứ tư"); the rest unchanged.
std::string upperCaseFirstCharacter(std::string_view text);
