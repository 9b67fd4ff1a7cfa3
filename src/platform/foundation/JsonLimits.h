#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

// Limits for JSON that comes from outside (services, files). Copying,
// comparing and writing a JSON tree recurse once per level, so a document of
// thousands of nested brackets would overflow the stack in ordinary code;
// such a document is refused when it is read, so nothing deeper ever exists.
inline constexpr std::size_t kMaxJsonDepth = 64;
// The largest answer body the web-API gateway accepts.
inline constexpr std::size_t kMaxWebApiAnswerBytes = 8 * 1024 * 1024;
// The most values (arrays, objects, members and scalars) one document may
// hold. A tree costs some fifty to a hundred bytes a value however short
// the value's text, so 8 MB of "[{},{},...]" would build a tree of hundreds
// of megabytes; at this count the worst tree stays near 35 MB, and the worst
// list of records made from it under 100 MB. Paged answers (a hundred
// records) hold a few thousand values; a song's comments come unpaged, at
// about eleven values a comment, so some twenty-five thousand fit.
inline constexpr std::size_t kMaxJsonValues = 300'000;

// The deepest nesting of arrays and objects in bytes, counted outside
// strings; stops counting once past limit (the result is then limit + 1).
std::size_t jsonNestingDepth(std::string_view bytes, std::size_t limit = kMaxJsonDepth);

// At least the number of values in bytes (one for each comma and each
// opening bracket outside strings, and one); stops counting once past limit
// (the result is then limit + 1).
std::size_t jsonValueBound(std::string_view bytes, std::size_t limit = kMaxJsonValues);

// Parses untrusted bytes: a discarded value (is_discarded()) for anything
// that is not JSON, nests deeper than kMaxJsonDepth, may hold more than
// kMaxJsonValues values or holds a number out of range. Never throws.
// Comments are not JSON and are refused with the rest: the count above
// follows strings but not comments, so a comment holding a quote would hide
// what follows it from the count; and no service answer carries any.
nlohmann::json parseUntrustedJson(std::string_view bytes);

// An untrusted answer that carries one long list, read as far as the value
// bound allows.
struct BoundedJson {
    nlohmann::json value;  // discarded when the bytes are refused
    bool cut = false;      // records of the list were left out
};

// Like parseUntrustedJson, except that an answer of more than valueLimit
// values keeps its first values up to the limit instead of being refused:
// the outermost list open at the limit ends there, the record of it that was
// only begun is dropped whole, and nothing after it is kept (members of the
// top object that follow the list included). Refused as parseUntrustedJson
// refuses: not JSON, too deep, a number out of range, and an answer whose
// values past the limit lie in no list. Never throws.
BoundedJson parseUntrustedJsonKeepingFirst(std::string_view bytes, std::size_t valueLimit = kMaxJsonValues);

// For files the program keeps (preferences, settings): the parts nested
// deeper than kMaxJsonDepth are left out and the rest is kept, so one bad
// value does not cost the others. A discarded value for anything that is not
// JSON. Never throws.
nlohmann::json parseJsonWithinDepth(std::string_view bytes);

// The callback that leaves out what nests deeper than kMaxJsonDepth, for
// callers that parse with exceptions to report where a file is broken.
bool keepWithinDepth(int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed);

}  // namespace platform
