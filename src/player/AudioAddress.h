#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/ui/WebAddress.h"

// The kinds of address a track can be played from, and the rule on which of
// them may be played at all: web addresses (http, https) and local files.
class AudioAddress {
public:
    // "file://" + the path, percent-encoded where a URL needs it.
    static std::string fileURLWithPath(const std::filesystem::path& path);
    // The path of a file URL (percent-decoded), or of a plain absolute path;
    // nullopt for any other address.
    static std::optional<std::filesystem::path> pathOfFileURL(const std::string& url);
    static bool isFileURL(const std::string& url);
    // What the music player hands to the streaming player.
    static bool isPlayable(const std::string& url) { return platform::webaddress::isWeb(url) || isFileURL(url); }
};
