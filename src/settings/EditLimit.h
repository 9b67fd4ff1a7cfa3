#pragma once

#include <cstddef>
#include <string>

// The feedback screen's check figure of a text.
class EditLimit {
public:
    // The sum of the text's UTF-16 code units; 0 for an empty text.
    static long utf16Sum(const std::string& utf8);
};
