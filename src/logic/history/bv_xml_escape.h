#pragma once
// Text made safe for XML character data in the workbooks' shared strings.

#include <string>
#include <string_view>

// "&" -> "&amp;", "<" -> "&lt;", ">" -> "&gt;", '"' -> "&quot;"; apostrophes stay. A character that
// XML 1.0 forbids (a control character other than tab, line feed and carriage return, U+FFFE,
// U+FFFF) is dropped, and each ill-formed UTF-8 sequence becomes U+FFFD, because one such
// character makes the whole workbook unreadable.
std::string bv_xml_escape(std::string_view text);
