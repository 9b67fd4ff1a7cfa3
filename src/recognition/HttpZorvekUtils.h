#pragma once

#include <string>
#include <string_view>

// The signatures of recognition requests, with the configured signing salt
// (setting "keys.signing_salt", 31 printable characters shared with the
// service) and the digest of the application's bundle identifier. Keeps no
// state between calls; the salt is never logged.
class HttpZorvekUtils {
public:
    // Uses the configured signing salt.
    HttpZorvekUtils();
    // Uses the given salt (tests, the stand-in service).
    explicit HttpZorvekUtils(std::string salt);

    // The call signature of a request: 32 upper-case hexadecimal digits. The
    // signed text is the enciphered "appkey" (empty for every command but
    // start) followed by the enciphered "call_id".
    std::string Gen_sig(std::string_view text) const;

    // The MD5 digest of the application's bundle identifier, 32 lower-case
    // hexadecimal digits: the start command sends it as its "signature".
    std::string bundleIdentifierDigest() const;

private:
    std::string salt_;
};
