#pragma once
// The encoders of the Google sign-in and the Drive requests.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Base64 with "-" for "+", "_" for "/" and no padding.
std::string BVBase64URL(std::string_view bytes);
// n secure random bytes, base64url-encoded (48 give 64 characters, 16 give 22, 12 give 16);
// nullopt when the random source fails: a weaker stand-in would not do for a PKCE verifier.
std::optional<std::string> BVRandomBase64URL(std::size_t n);
// n random bytes as BVRandomBase64URL makes them, for a value that must differ from others but
// need not be secret (a boundary, an upload id): when the random source fails, as many
// characters of a new UUID.
std::string BVRandomLabel(std::size_t n);
// SHA-256 of the text's bytes, base64url-encoded (43 characters).
std::string BVSHA256Base64URL(std::string_view text);
// Percent-encodes every byte but ASCII letters, digits and "-", ".", "_", "~" (upper-case hex).
std::string BVURLEncode(std::string_view text);
// "key=value" pairs, both encoded, joined with "&".
std::string BVFormBody(const std::vector<std::pair<std::string, std::string>>& params);
// An RFC 3339 date-time with or without fractional seconds, as seconds since 1970; nullopt for
// none or anything else.
std::optional<double> BVParseISO8601(const std::optional<std::string>& text);

// Replaces the random source (tests: a failing one); null restores the system's.
void BVSetRandomSourceForTesting(std::function<std::optional<std::string>(std::size_t)> source);

// True for a Drive id that may stand in an address: letters, digits, "_" and "-" only.
bool BVIsDriveId(std::string_view id);

// A value for a quoted literal of a Drive query: a backslash before every "\" and "'", so a
// value can never end the literal early and add terms of its own.
std::string BVDriveQueryLiteral(std::string_view value);
