#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Where a downloaded song's file lives: "<artist> - <title>.mp3" directly in
// the caches directory. Every reader and writer of download files asks here,
// so they always agree. The file system is not consulted.
class DownloadFileLocation {
public:
    // The longest file name the file systems take; a longer one has both
    // parts cut and a digest of the whole added before ".mp3".
    static constexpr std::size_t kMaxFileNameBytes = 255;
    static constexpr std::size_t kDigestLength = 16;

    // An absent artist or title is written as "(null)", as it always was.
    static std::filesystem::path pathForDownloadedFileWithTitle(const std::optional<std::string>& title,
                                                                const std::optional<std::string>& artist);
    // The name alone: path separators and NUL bytes become "_", so the name
    // stays one component of the caches directory.
    static std::string fileNameWithTitle(const std::optional<std::string>& title,
                                         const std::optional<std::string>& artist);
};
