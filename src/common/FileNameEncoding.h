#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// How the bytes a file name may not hold as they are are written instead.
// Stored files are named this way (downloads, cached lyrics, voice clips,
// per-user databases), so each caller keeps its form for good.
enum class FileNameEscape {
    PercentHex,  // '%' and two upper-case hexadecimal digits: "a/b" -> "a%2Fb"
    LowerHex,    // two lower-case hexadecimal digits: "a/b" -> "612f62" when every byte is picked
    Underscore,  // '_': "a/b" -> "a_b"
};

// The one place text (a title, an artist, a key, an id) becomes a file name:
// each byte for which mustEscape(text, at) holds is written as `how` says, the
// others are kept. Length limits and digests stay with the caller.
std::string escapeForFileName(std::string_view text, FileNameEscape how,
                              const std::function<bool(std::string_view text, std::size_t at)>& mustEscape);
