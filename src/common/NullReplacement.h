#pragma once

#include <nlohmann/json.hpp>

// Copies of a decoded answer in which every null, at any depth, has become
// the empty text, for code that hands whole answers on to readers expecting
// texts. The value given is never changed.

// A new object with the same keys. Given anything other than an object, the
// result is an empty object, so callers always get the kind they asked for.
nlohmann::json dictionaryByReplacingNullsWithBlanks(const nlohmann::json& dictionary);

// A new array of the same length and order. Given anything other than an
// array, the result is an empty array.
nlohmann::json arrayByReplacingNullsWithBlanks(const nlohmann::json& array);
