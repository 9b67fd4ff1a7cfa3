#pragma once

#include <string>

// The store's search for a song (service.store_search): the artist and the
// title as one term, songs only, at most five results.
std::string storeSearchAddress(const std::string& artist, const std::string& title);
