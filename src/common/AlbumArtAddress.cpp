/*
 * Builds and recognizes the web API's album-art addresses and pulls the image's own address out of
 * a text answer.
 */
#include "common/AlbumArtAddress.h"

#include "common/AppSettings.h"
#include "common/HttpUtils.h"
#include "platform/ui/WebAddress.h"

std::string albumArtAddress(const std::string& md5sum, const std::string& size) {
    return AppSettings::webApiUrl(kAlbumArtPath) + "?" + HttpUtils::queryString({{"md5", md5sum}, {"size", size}});
}

bool isAlbumArtAddress(const std::string& url) {
    // The prefix includes the "?", so the bare path or a longer path that merely starts with it
    // does not match.
    const std::string prefix = AppSettings::webApiUrl(kAlbumArtPath) + "?";
    return url.compare(0, prefix.size(), prefix) == 0;
}

std::optional<std::string> albumArtImageAddress(const std::string& answer) {
    // Only trailing blanks are cut and leading ones stay; an empty or all-blank answer becomes an
    // empty string.
    std::string address = answer.substr(0, answer.find_last_not_of(" \r\n\t") + 1);
    if (!platform::webaddress::isWeb(address)) return std::nullopt;
    return address;
}
