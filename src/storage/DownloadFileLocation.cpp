#include "storage/DownloadFileLocation.h"

#include "common/FileNameEncoding.h"
#include "platform/foundation/Directories.h"

namespace {

constexpr const char* kAbsent = "(null)";

std::string component(const std::optional<std::string>& text) {
    return escapeForFileName(text ? *text : kAbsent, FileNameEscape::Underscore,
                             [](std::string_view part, size_t at) { return part[at] == '/' || part[at] == '\0'; });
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
