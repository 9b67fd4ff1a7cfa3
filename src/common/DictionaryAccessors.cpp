/*
 * Implements the tolerant field readers. Each public reader finds the value with valueForKey and
 * returns its default when the value is missing or is neither text nor number. Otherwise it hands
 * the value to a text converter (integerOfText, truthOfText, floatOfText) or a number converter
 * (integerOfNumber, textOfNumber, truthOfNumber, floatOfNumber). The converters never fail:
 * overflow saturates or becomes infinity, and text with no usable digits gives zero or false, not
 * the default. The record checks and the byte-bounded readers build on the same lookups, and
 * cutAtCharacter keeps every cut on a UTF-8 character boundary.
 */
#include "common/DictionaryAccessors.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

using Json = nlohmann::json;

constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();

// The value under key, or nullptr when the dictionary is not an object or has
// no such key.
const Json* valueForKey(const Json& dictionary, std::string_view key) {
    // An array, null or scalar in place of the dictionary gives nullptr, so every reader falls
    // back to its default.
    if (!dictionary.is_object()) {
        return nullptr;
    }
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &*it;
}

bool isNumberLike(const Json& value) {
    // Booleans pass as numbers here; the number converters turn them into 1 and 0.
    return value.is_number() || value.is_boolean();
}

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t skipWhiteSpace(std::string_view text, std::size_t at) {
    while (at < text.size() && isWhiteSpace(text[at])) {
        ++at;
    }
    return at;
}

std::int32_t integerOfText(std::string_view text) {
    // For example, "  -42abc" skips two spaces, takes the sign, reads 4 and 2 and stops at 'a':
    // value goes 0, -4, -42 and stays negative.
    std::size_t at = skipWhiteSpace(text, 0);
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Accumulate as a negative number so the smallest integer fits, and stop
    // growing once past the range: the rest only matters as "still digits".
    std::int64_t value = 0;
    for (; at < text.size() && isDigit(text[at]); ++at) {
        // Growth stops once value reaches -2147483649 or below, which is past both limits after
        // any sign change. The int64 can then never overflow, and the clamps below still see an
        // out-of-range value: "99999999999" stops at -9999999999 and ends as kIntMax.
        if (value > -(std::int64_t{kIntMax} + 2)) {
            value = value * 10 - (text[at] - '0');
        }
    }
    if (!negative) {
        // Negating here is sound in int64: -(-2147483648) fits, and the clamp then caps it at
        // kIntMax.
        value = -value;
    }
    if (value > kIntMax) {
        return kIntMax;
    }
    if (value < kIntMin) {
        // For example, "-2147483649" accumulates to -2147483649, below kIntMin, and saturates to
        // it.
        return kIntMin;
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t clampToInt32(double value) {
    if (std::isnan(value)) {
        // NaN has no integer value, so it reads as 0.
        return 0;
    }
    double cut = std::trunc(value);
    // The limits are compared before casting, since casting an out-of-range double to int32 is
    // undefined; infinities clamp here too.
    if (cut >= static_cast<double>(kIntMax)) {
        return kIntMax;
    }
    if (cut <= static_cast<double>(kIntMin)) {
        return kIntMin;
    }
    return static_cast<std::int32_t>(cut);
}

std::int32_t integerOfNumber(const Json& value) {
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        // An unsigned value can only overflow upward.
        return v > static_cast<std::uint64_t>(kIntMax) ? kIntMax : static_cast<std::int32_t>(v);
    }
    if (value.is_number_integer()) {
        auto v = value.get<std::int64_t>();
        if (v > kIntMax) {
            return kIntMax;
        }
        if (v < kIntMin) {
            return kIntMin;
        }
        return static_cast<std::int32_t>(v);
    }
    // Only a floating-point number is left; it is cut toward zero, so -2.7 gives -2.
    return clampToInt32(value.get<double>());
}

std::string textOfNumber(const Json& value) {
    if (value.is_boolean()) {
        return value.get<bool>() ? "1" : "0";
    }
    if (value.is_number_unsigned()) {
        return std::to_string(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) {
        return std::to_string(value.get<std::int64_t>());
    }
    // Shortest text that reads back as the same double: "1.5", "3", "0.1".
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value.get<double>());
    // to_chars writes no terminator; result.ptr marks the end of what it wrote.
    return std::string(buffer, result.ptr);
}

bool truthOfText(std::string_view text) {
    std::size_t at = skipWhiteSpace(text, 0);
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    // Leading zeros are skipped, so "007" is true and "000" false; in "0.5" the next character is
    // '.', so it reads false.
    while (at < text.size() && text[at] == '0') {
        ++at;
    }
    if (at >= text.size()) {
        // Empty text, white space alone, or only a sign and zeros is false.
        return false;
    }
    char c = text[at];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

bool truthOfNumber(const Json& value) {
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>() != 0;
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>() != 0;
    }
    return value.get<double>() != 0.0;
}

// Rounds to single precision; values beyond its range become infinities
// explicitly rather than through an out-of-range conversion.
float toSingle(double value) {
    // Infinities and NaN are not finite and pass to the plain cast, which keeps them; only finite
    // values beyond the float range are mapped here.
    if (std::isfinite(value) && std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
        return value > 0 ? std::numeric_limits<float>::infinity()
                         : -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

float floatOfText(std::string_view text) {
    std::size_t at = skipWhiteSpace(text, 0);
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Parsing starts after the sign, because from_chars rejects a leading '+'.
    std::size_t digitsStart = at;
    std::size_t mantissaDigits = 0;
    while (at < text.size() && isDigit(text[at])) {
        ++at;
        ++mantissaDigits;
    }
    if (at < text.size() && text[at] == '.') {
        std::size_t afterPoint = at + 1;
        std::size_t fractionDigits = 0;
        while (afterPoint + fractionDigits < text.size() && isDigit(text[afterPoint + fractionDigits])) {
            ++fractionDigits;
        }
        // A point with digits on neither side is not taken, while "5." and ".5" both are.
        if (mantissaDigits + fractionDigits > 0) {
            at = afterPoint + fractionDigits;
            mantissaDigits += fractionDigits;
        }
    }
    if (mantissaDigits == 0) {
        // No digits at all ("abc", "+", ".") gives 0 without calling from_chars.
        return 0.0f;
    }
    bool exponentNegative = false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t e = at + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) {
            exponentNegative = text[e] == '-';
            ++e;
        }
        // The exponent is taken only when digits follow, so "1e" and "1e+" parse as 1 with the 'e'
        // left out of the range.
        if (e < text.size() && isDigit(text[e])) {
            while (e < text.size() && isDigit(text[e])) {
                ++e;
            }
            at = e;
        }
    }
    // from_chars does not take a leading '+', so the sign is applied here.
    double value = 0.0;
    auto result = std::from_chars(text.data() + digitsStart, text.data() + at, value,
                                  std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // A negative exponent means the value was too small, otherwise too large: "1e999" becomes
        // infinity and "1e-999" zero.
        value = exponentNegative ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (result.ec != std::errc()) {
        value = 0.0;
    }
    // The sign goes on last, so "-1e999" gives negative infinity.
    return toSingle(negative ? -value : value);
}

float floatOfNumber(const Json& value) {
    if (value.is_boolean()) {
        return value.get<bool>() ? 1.0f : 0.0f;
    }
    if (value.is_number_unsigned()) {
        // Integers above 2^24 round to the nearest float in this cast.
        return static_cast<float>(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) {
        return static_cast<float>(value.get<std::int64_t>());
    }
    return toSingle(value.get<double>());
}

}  // namespace

std::int32_t integerForKey(const nlohmann::json& dictionary, std::string_view key) {
    return integerForKey(dictionary, key, 0);
}

std::int32_t integerForKey(const nlohmann::json& dictionary, std::string_view key,
                           std::int32_t defaultValue) {
    const Json* value = valueForKey(dictionary, key);
    if (value == nullptr) {
        return defaultValue;
    }
    if (value->is_string()) {
        // Text converts even with no digits: "abc" gives 0, not the default.
        return integerOfText(value->get_ref<const std::string&>());
    }
    if (isNumberLike(*value)) {
        return integerOfNumber(*value);
    }
    // Null, an array or an object gives the default.
    return defaultValue;
}

std::string stringForKey(const nlohmann::json& dictionary, std::string_view key) {
    return stringForKey(dictionary, key, std::string());
}

std::string stringForKey(const nlohmann::json& dictionary, std::string_view key,
                         const std::string& defaultValue) {
    const Json* value = valueForKey(dictionary, key);
    if (value == nullptr) {
        return defaultValue;
    }
    if (value->is_string()) {
        return value->get<std::string>();
    }
    if (isNumberLike(*value)) {
        return textOfNumber(*value);
    }
    return defaultValue;
}

bool boolForKey(const nlohmann::json& dictionary, std::string_view key) {
    return boolForKey(dictionary, key, false);
}

bool boolForKey(const nlohmann::json& dictionary, std::string_view key, bool defaultValue) {
    const Json* value = valueForKey(dictionary, key);
    if (value == nullptr) {
        return defaultValue;
    }
    if (value->is_string()) {
        return truthOfText(value->get_ref<const std::string&>());
    }
    if (isNumberLike(*value)) {
        return truthOfNumber(*value);
    }
    return defaultValue;
}

float floatForKey(const nlohmann::json& dictionary, std::string_view key) {
    return floatForKey(dictionary, key, 0.0f);
}

float floatForKey(const nlohmann::json& dictionary, std::string_view key, float defaultValue) {
    const Json* value = valueForKey(dictionary, key);
    if (value == nullptr) {
        return defaultValue;
    }
    if (value->is_string()) {
        return floatOfText(value->get_ref<const std::string&>());
    }
    if (isNumberLike(*value)) {
        return floatOfNumber(*value);
    }
    return defaultValue;
}

bool hasIdentifierForKey(const nlohmann::json& dictionary, std::string_view key) {
    const Json* value = valueForKey(dictionary, key);
    if (value == nullptr) {
        return false;
    }
    if (value->is_string()) {
        // The service's ids are numbers or hexadecimal digests; a text far
        // longer is damage, and as a key or a file name it would cost dearly.
        constexpr std::size_t kLongest = 64;
        const auto& text = value->get_ref<const std::string&>();
        // Empty text is no id.
        return !text.empty() && text.size() <= kLongest;
    }
    // Only integral numbers count; is_number_integer is true for both signed and unsigned JSON
    // integers and false for fractions and booleans.
    return value->is_number_integer();
}

bool hasSecondsForKey(const nlohmann::json& dictionary, std::string_view key) {
    const Json* value = valueForKey(dictionary, key);
    // Booleans are refused here, although stringForKey would turn them into "1" and "0".
    if (value == nullptr || !(value->is_string() || value->is_number())) {
        return false;
    }
    // A number goes through textOfNumber: the double 1400000000.25 becomes "1400000000.25", while
    // 1e20 becomes "1e+20", which fails the digit scan below.
    const std::string text = stringForKey(dictionary, key);
    constexpr std::size_t kLongest = 20;
    if (text.empty() || text.size() > kLongest) {
        return false;
    }
    std::size_t at = 0;
    while (at < text.size() && isDigit(text[at])) {
        ++at;
    }
    if (at == 0) {
        return false;
    }
    if (at < text.size() && text[at] == '.') {
        // A point needs at least one digit after it, so "1400000000." fails.
        const std::size_t fraction = ++at;
        while (at < text.size() && isDigit(text[at])) {
            ++at;
        }
        if (at == fraction) {
            return false;
        }
    }
    // Anything left after the digits, such as white space, a sign or a second point, fails.
    return at == text.size();
}

std::string boundedStringForKey(const nlohmann::json& dictionary, std::string_view key, std::size_t longestBytes) {
    return cutAtCharacter(stringForKey(dictionary, key), longestBytes);
}

std::string nameForKey(const nlohmann::json& dictionary, std::string_view key) {
    return boundedStringForKey(dictionary, key, kLongestRecordName);
}

std::string cutAtCharacter(std::string text, std::size_t longestBytes) {
    if (text.size() <= longestBytes) {
        return text;
    }
    // Back up over continuation bytes (10xxxxxx) to the start of a character.
    std::size_t end = longestBytes;
    // text[end] is in range because the text is longer than longestBytes. For example, "aé" (bytes
    // 61 C3 A9) cut to 2: byte A9 continues a character, so end backs up to 1, where C3 starts
    // one, and resize leaves "a".
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    text.resize(end);
    return text;
}
