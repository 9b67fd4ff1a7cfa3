#pragma once

#include <optional>
#include <string>
#include <string_view>

// Turns a cache key (a song id, a title, an artist...) into the name of a file
// that stays inside the cache directory. Ordinary keys are their own file
// name; a key holding a path separator, '%', a control character, a leading
// dot or the atomic writer's temporary marker has those bytes percent-encoded,
// so two different keys never share a file. A name that would leave no room
// for the writer's temporary suffix is replaced by "%%" and the key's SHA-256.
// Empty keys, keys that are not UTF-8 and names over 255 bytes are refused.
class CacheFileName {
public:
    static constexpr size_t kMaxLength = 255;  // bytes, the usual file-name limit
    // The infix the atomic file writer gives its temporary files.
    static constexpr std::string_view kTemporaryMarker = ".tmp-";
    // The marker and the 16 hexadecimal digits after it.
    static constexpr size_t kTemporarySuffixLength = kTemporaryMarker.size() + 16;

    static std::optional<std::string> forKey(std::string_view key);
    // True for a name the atomic writer may have left behind after a crash.
    static bool isLeftoverTemporary(std::string_view fileName);
};
