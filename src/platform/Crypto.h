#pragma once
// Secure random bytes, SHA-256 and base64 (OpenSSL).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// n bytes from the system's secure random source, or nullopt when it fails.
std::optional<std::string> secureRandomBytes(std::size_t n);
// The 32-byte SHA-256 digest of bytes.
std::string sha256(std::string_view bytes);
// Standard base64 with "=" padding.
std::string base64Encode(std::string_view bytes);
// Decodes standard base64 (padding optional); nullopt for any other character or a bad length.
std::optional<std::string> base64Decode(std::string_view text);
