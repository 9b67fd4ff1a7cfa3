#include "storage/DownloadFileLocation.h"

#include "platform/foundation/Directories.h"

namespace {

constexpr char kReplacement = '_';
constexpr const char* kAbsent = "(null)";

std::string component(const std::optional<std::string>& text) {
    std::string out = text ? *text : kAbsent;
    for (auto& c : out)
        if (c == '/' || c == '\0') c = kReplacement;
    return out;
}

}  // namespace

std::string DownloadFileLocation::fileNameWithTitle(const std::optional<std::string>& title,
                                                    const std::optional<std::string>& artist) {
    // " - " always stands between the two parts, so the name can never be
    // "." or ".." whatever the service sent.
    return component(artist) + " - " + component(title) + ".mp3";
}

std::filesystem::path DownloadFileLocation::pathForDownloadedFileWithTitle(const std::optional<std::string>& title,
                                                                           const std::optional<std::string>& artist) {
    return platform::Directories::standard().caches() / fileNameWithTitle(title, artist);
}
