/*
 * Wraps ZorvekIceKey for request fields, giving and taking hexadecimal text. By default it uses
 * the cipher key from the app settings.
 */
#include "recognition/HttpZorvekIceKey.h"

#include "common/AppSettings.h"

HttpZorvekIceKey::HttpZorvekIceKey() : key_(cipherKey()) {}

HttpZorvekIceKey::HttpZorvekIceKey(std::string_view key) : key_(key) {}

std::string HttpZorvekIceKey::encryptString(std::string_view text) const { return key_.encryptToHex(text); }

std::optional<std::string> HttpZorvekIceKey::decryptString(std::string_view hex) const {
    auto plain = key_.decryptFromHex(hex);
    if (!plain) return std::nullopt;
    while (!plain->empty() && plain->back() == '\0') plain->pop_back();
    return plain;
}

std::string HttpZorvekIceKey::cipherKey() { return AppSettings::value("keys.cipher_key"); }
