#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "recognition/ZorvekIceKey.h"

// The field cipher of recognition requests: every text field travels
// enciphered with the one cipher key shared with the recognition service
// (setting "keys.cipher_key": 8 upper-case letters and 8 digits).
// One object per request or session, used on the thread that made it.
class HttpZorvekIceKey {
public:
    // Uses the configured cipher key.
    HttpZorvekIceKey();
    // Uses the given key (tests, the stand-in service).
    explicit HttpZorvekIceKey(std::string_view key);

    // The enciphered field as upper-case hexadecimal text; "" for "".
    std::string encryptString(std::string_view text) const;

    // The inverse: the text that encryptString was given, its zero padding
    // removed (field texts never end in a zero byte). nullopt when the text is
    // not whole hexadecimal blocks.
    std::optional<std::string> decryptString(std::string_view hex) const;

    // The configured cipher key text, sent (enciphered) as field "vkey".
    // Never log it.
    static std::string cipherKey();

private:
    ZorvekIceKey key_;
};
