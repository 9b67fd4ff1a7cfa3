/*
 * Builds the web API address for a path, with a query holding only the token.
 */
#include "common/TokenUrl.h"

#include "common/AppSettings.h"
#include "common/HttpUtils.h"

std::string webApiUrlWithToken(const std::string& path, const std::string& token) {
    return AppSettings::webApiUrl(path) + "?" + HttpUtils::queryString({{"token", token}});
}
