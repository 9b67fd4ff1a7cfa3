#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// MD5 digest of the bytes as 32 lower-case hexadecimal digits.
std::string md5Hex(std::string_view bytes);
// SHA-256 digest of the bytes as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

// Base64 with padding kept. The URL-safe alphabet uses '-' and '_' in place
// of '+' and '/'.
std::string base64Encode(std::string_view bytes, bool urlSafe = false);
// nullopt when the text is not Base64 of the chosen alphabet (white space is
// skipped, padding may be left off).
std::optional<std::string> base64Decode(std::string_view text, bool urlSafe = false);

// A new random UUID in upper-case 8-4-4-4-12 form.
std::string makeUUID();

}  // namespace platform
