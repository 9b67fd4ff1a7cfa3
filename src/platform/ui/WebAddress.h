#pragma once

#include <string>

namespace platform::webaddress {

enum class Kind {
    Web,          // http or https with a host and no user part: may be fetched
    OtherScheme,  // a well-formed address of another scheme (file:, javascript:, data:, ...)
    Invalid,      // not an address at all
};

Kind classify(const std::string& address);
// The one test of "may this address be fetched or opened as a web page".
bool isWeb(const std::string& address);
// reference resolved against base (RFC 3986); reference itself when base is
// empty or reference is already absolute.
std::string resolve(const std::string& base, const std::string& reference);

}  // namespace platform::webaddress
