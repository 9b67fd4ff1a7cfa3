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
inline constexpr std::size_t kMaxAnswerBytes = 8 * 1024 * 1024;

// The deepest nesting of arrays and objects in bytes, counted outside
// strings; stops counting once past limit (the result is then limit + 1).
std::size_t jsonNestingDepth(std::string_view bytes, std::size_t limit = kMaxJsonDepth);

// Parses untrusted bytes: a discarded value (is_discarded()) for anything
// that is not JSON, nests deeper than kMaxJsonDepth or holds a number out of
// range. Never throws.
nlohmann::json parseUntrustedJson(std::string_view bytes, bool ignoreComments = false);

// For files the program keeps (preferences, settings): the parts nested
// deeper than kMaxJsonDepth are left out and the rest is kept, so one bad
// value does not cost the others. A discarded value for anything that is not
// JSON. Never throws.
nlohmann::json parseJsonWithinDepth(std::string_view bytes);

// The callback that leaves out what nests deeper than kMaxJsonDepth, for
// callers that parse with exceptions to report where a file is broken.
bool keepWithinDepth(int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed);

}  // namespace platform
