#pragma once

#include <string>

// MD5 as text, the user's current language, Base64 text.
class ShareUtils {
public:
    // 32 lower-case hexadecimal digits of the MD5 digest of the UTF-8 bytes.
    static std::string MD5(const std::string& text);
    // The user's first preferred language ("AppleLanguages" in the user
    // defaults), e.g. "zh-Hans".
    static std::string getCurrentLanguage();
    static bool isChinese() { return getCurrentLanguage() == "zh-Hans"; }
    // Standard Base64 with padding of the text's UTF-8 bytes; byte sequences
    // that are not UTF-8 are replaced by U+FFFD first.
    static std::string encodeBase64(const std::string& text);
};
