#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/ui/View.h"

// An answer of the service that cannot be read at all: no JSON, or JSON past
// the bounds every answer is held to (too deep, too many values, a number
// no double holds, a lone UTF-16 surrogate, a body cut short). The record
// parsers give an empty list for it, as they do for an answer that holds no
// records; a screen whose records came back empty asks here which of the two
// it was, so the user learns that nothing could be read, and the screen keeps
// what it showed before.
namespace UnreadableAnswer {

inline constexpr const char* kTextKey = "label_answer_unreadable";

// Whether the bytes cannot be read as any JSON value.
bool isUnreadable(std::string_view bytes);
// What the user reads, in the interface's language.
std::string text();
// text() when the bytes cannot be read, else the screen's own failure text.
std::string textFor(std::string_view bytes, const std::string& otherwise);
// For answers read away from the screen that says it: the caller's own
// error (its domain and code) with text() as what the user reads, and
// whether an error is such a one.
platform::Error error(platform::Error base);
bool isError(const platform::Error& error);
// Says it over view with the one-second text alert every screen uses.
void show(const std::shared_ptr<platform::View>& view);

}  // namespace UnreadableAnswer
