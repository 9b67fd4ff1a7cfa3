#pragma once

#include <string>
#include <string_view>

// The two digests of the recognition requests, without any configuration.
// Depends only on the standard library and OpenSSL, so the stand-in service
// compiles it as it is to check what the client sends.
class ZorvekUtils {
public:
    // The call signature: MD5 (RFC 1321) of salt + text + salt, as 32
    // upper-case hexadecimal digits.
    static std::string callSignature(std::string_view salt, std::string_view text);
    // The bundle signature: MD5 of the bundle identifier's bytes, as 32
    // lower-case hexadecimal digits.
    static std::string bundleSignature(std::string_view bundleIdentifier);
};
