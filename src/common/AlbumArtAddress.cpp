#include "common/AlbumArtAddress.h"

#include "common/AppSettings.h"
#include "common/HttpUtils.h"

std::string albumArtAddress(const std::string& md5sum, const std::string& size) {
    return AppSettings::webApiUrl(kAlbumArtPath) + "?" + HttpUtils::queryString({{"md5", md5sum}, {"size", size}});
}

bool isAlbumArtAddress(const std::string& url) {
    const std::string prefix = AppSettings::webApiUrl(kAlbumArtPath) + "?";
    return url.compare(0, prefix.size(), prefix) == 0;
}
