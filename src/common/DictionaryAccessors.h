#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Typed reads of one field of a decoded web-API answer. The service is loose
// about types (an id may be a number or a text, a count a text, a missing
// field null or absent), so every field is read through these: a text or a
// number is converted, anything else (absent key, null, array, object, or a
// value that is not an object at all) gives the default.
//
// Booleans count as numbers (1 and 0), as the platform's decoder delivers them.

// Integer value of a text (leading white space, optional sign, digits up to
// the first other character) or of a number (cut toward zero). Saturates at
// the 32-bit limits, the width of the fields filled from it.
std::int32_t integerForKey(const nlohmann::json& dictionary, std::string_view key);
std::int32_t integerForKey(const nlohmann::json& dictionary, std::string_view key,
                           std::int32_t defaultValue);

// A text as it is; a number as its ordinary decimal text ("12", "1.5");
// true and false as "1" and "0".
std::string stringForKey(const nlohmann::json& dictionary, std::string_view key);
std::string stringForKey(const nlohmann::json& dictionary, std::string_view key,
                         const std::string& defaultValue);

// A text is true when, after white space, an optional sign and leading
// zeros, its next character is Y, y, T, t or a digit 1-9; a number when it is
// not zero.
bool boolForKey(const nlohmann::json& dictionary, std::string_view key);
bool boolForKey(const nlohmann::json& dictionary, std::string_view key, bool defaultValue);

// Single-precision value of a text (the longest decimal prefix, with optional
// fraction and exponent, after white space) or of a number.
float floatForKey(const nlohmann::json& dictionary, std::string_view key);
float floatForKey(const nlohmann::json& dictionary, std::string_view key, float defaultValue);

// Tests a record needs before it is kept: lists of the service's records
// keep only elements that name what they are and, where a list orders or
// resumes by time, carry a time it can use.

// True when the value under key can be an id: a text of 1 to 64 bytes, or a
// whole number. Null, a boolean, a fraction, an array or an object is no id.
bool hasIdentifierForKey(const nlohmann::json& dictionary, std::string_view key);

// True when the value under key is seconds since 1970 as the service writes
// them: a text or a number whose text is decimal digits with an optional
// fraction ("1400000000", "1400000000.25"), at most 20 characters.
bool hasSecondsForKey(const nlohmann::json& dictionary, std::string_view key);

// The longest texts a record keeps of what a service sent, in bytes; a text
// is cut at a character where it is read, so nothing longer reaches a store
// or a view. Both are far past anything legitimate.
// Written texts (feed texts, comments, task texts and answers, letters,
// descriptions): people type 140 characters into them, and a service may
// keep longer ones; 16 KiB holds at least 4096 characters in any script
// (UTF-8 takes at most four bytes a character), some fifteen screens of a
// feed row.
inline constexpr std::size_t kLongestRecordText = 16 * 1024;
// Names (nicknames, song titles and artists, tags, counts shown as text):
// at least 256 characters in any script, where the longest real song and
// album titles run to a few hundred Latin letters.
inline constexpr std::size_t kLongestRecordName = 1024;

// The start of text of at most longestBytes, never cut inside a character.
std::string cutAtCharacter(std::string text, std::size_t longestBytes);

// stringForKey cut to at most longestBytes, never inside a character.
std::string boundedStringForKey(const nlohmann::json& dictionary, std::string_view key,
                                std::size_t longestBytes = kLongestRecordText);
// stringForKey cut to kLongestRecordName.
std::string nameForKey(const nlohmann::json& dictionary, std::string_view key);
