#pragma once

#include <string>

namespace standin {

// Answers that arrive whole as far as the transport can tell (status 200, the
// length they announce) and still cannot be read, the way a broken proxy or
// a faulty service sends them. Each keeps as much of the real answer as it
// can, so the answer is a list screen's own with one flaw.
namespace unreadable {

// The answer less its last 100 bytes (less its second half when shorter).
std::string cutShort(const std::string& body);
// The answer's first text begins with a lone UTF-16 surrogate escape, \ud800.
std::string loneSurrogate(const std::string& body);
// 1e400, a number no double holds, in place of the answer's first count
// (a key naming a total, a count or "cnt"), else of its first number.
std::string numberPastDouble(const std::string& body);

}  // namespace unreadable

}  // namespace standin
