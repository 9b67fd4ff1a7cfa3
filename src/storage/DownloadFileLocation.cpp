#include "storage/DownloadFileLocation.h"

#include "common/FileNameEncoding.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Directories.h"

namespace {

constexpr const char* kAbsent = "(null)";

std::string component(const std::optional<std::string>& text) {
    return escapeForFileName(text ? *text : kAbsent, FileNameEscape::Underscore,
                             [](std::string_view part, size_t at) { return part[at] == '/' || part[at] == '\0'; });
}

// The longest start of text within bytes that ends at a character's end.
std::string cutToCharacter(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace

std::string DownloadFileLocation::fileNameWithTitle(const std::optional<std::string>& title,
                                                    const std::optional<std::string>& artist) {
    // " - " always stands between the two parts, so the name can never be
    // "." or ".." whatever the service sent.
    std::string name = component(artist) + " - " + component(title) + ".mp3";
    if (name.size() <= kMaxFileNameBytes) return name;
    // No file system takes a longer name: both parts are cut, at the start of
    // a character, and the whole name's digest keeps two songs that share
    // their beginnings apart.
    const std::string digest = platform::md5Hex(name).substr(0, kDigestLength);
    const std::size_t room = (kMaxFileNameBytes - 3 - 1 - kDigestLength - 4) / 2;  // " - ", "~", digest, ".mp3"
    return cutToCharacter(component(artist), room) + " - " + cutToCharacter(component(title), room) + "~" + digest +
           ".mp3";
}

std::filesystem::path DownloadFileLocation::pathForDownloadedFileWithTitle(const std::optional<std::string>& title,
                                                                           const std::optional<std::string>& artist) {
    return platform::Directories::standard().caches() / fileNameWithTitle(title, artist);
}
