#pragma once

#include <string>

// The web API's address for path with the signed-in user's token as its query.
std::string webApiUrlWithToken(const std::string& path, const std::string& token);
