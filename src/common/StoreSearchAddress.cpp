/*
 * Builds the song search address from the configured service address and a query string.
 */
#include "common/StoreSearchAddress.h"

#include "common/AppSettings.h"
#include "common/HttpUtils.h"

std::string storeSearchAddress(const std::string& artist, const std::string& title) {
    // Example: artist "A" and title "B" give the term "A B".
    return AppSettings::value("service.store_search") + "?" +
           HttpUtils::queryString({{"term", artist + " " + title}, {"entity", "song"}, {"limit", "5"}});
}
