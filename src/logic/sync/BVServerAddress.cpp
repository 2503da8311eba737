/*
 * Checks an address from the outside in and refuses at the first thing out of place. Forbidden
 * characters are looked for in the whole text, then the part between "://" and the next slash is
 * cut out, and a user name, the port and the host are judged within it. The path gets no check
 * beyond the one for characters.
 */
#include "BVServerAddress.h"

#include <string_view>

namespace {

// No-break, typographic and zero-width spaces, typed or pasted inside the address (UTF-8).
bool hasUnicodeBlank(std::string_view text)
{
    // A two-byte blank may end the text, so the loop runs to the last pair; a missing third byte
    // reads as 0, which matches none of the three-byte forms.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        const auto b1 = static_cast<unsigned char>(text[i + 1]);
        const auto b2 = i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0;
        if (b0 == 0xC2 && b1 == 0xA0) return true;                                // U+00A0
        if (b0 == 0xE2 && b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8B) || b2 == 0xAF)) return true; // U+2000..200B, 202F
        if (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F) return true;                  // U+205F
        if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) return true;                  // U+3000
        if (b0 == 0xEF && b1 == 0xBB && b2 == 0xBF) return true;                  // U+FEFF
    }
    return false;
}

} // namespace

std::optional<std::string> BVServerAddressShapeRefusal(const std::string& address)
{
    const std::string refused = kBVServerAddressShapeRefused;
    // Read as unsigned, since a signed char would make the UTF-8 bytes from 0x80 up negative and
    // refuse them as controls.
    for (const unsigned char c : address)
        if (c <= 0x20 || c == 0x7f || c == '?' || c == '#') return refused;
    if (hasUnicodeBlank(address)) return refused;
    const auto scheme = address.find("://");
    if (scheme == std::string::npos) return refused;
    const std::string_view rest = std::string_view(address).substr(scheme + 3);
    const std::string_view authority = rest.substr(0, rest.find('/'));
    if (authority.find('@') != std::string_view::npos) return refused;
    std::string_view host = authority;
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        // A close of 1 means "[]", brackets with no address between them.
        if (close == std::string_view::npos || close == 1) return refused;
        const std::string_view after = host.substr(close + 1);
        if (!after.empty() && after.front() != ':') return refused;
        host = host.substr(1, close - 1);
    } else {
        const auto colon = host.find(':');
        if (colon != std::string_view::npos) {
            // In "host:8080" the port is "8080". An IPv6 address without brackets fails here, as
            // what follows its first colon is not all digits.
            const std::string_view port = host.substr(colon + 1);
            if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos) return refused;
            host = host.substr(0, colon);
        }
    }
    if (host.empty()) return refused;
    return std::nullopt;
}
