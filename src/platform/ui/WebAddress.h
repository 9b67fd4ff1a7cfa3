#pragma once

#include <string>

namespace platform::webaddress {

enum class Kind {
    Web,          // http or https with a host: may be fetched
    OtherScheme,  // a well-formed address of another scheme (file:, javascript:, data:, ...)
    Invalid,      // not an address at all
};

Kind classify(const std::string& address);
bool isWeb(const std::string& address);
// reference resolved against base (RFC 3986); reference itself when base is
// empty or reference is already absolute.
std::string resolve(const std::string& base, const std::string& reference);

}  // namespace platform::webaddress
