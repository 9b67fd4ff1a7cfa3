#pragma once

#include <string>

// The signed-in user as the list synchronisation needs it. The account area
// owns the user; it hands these two values over through the provider set on
// VLSyncUtils, so storage never reaches into the account area.
struct VLSyncUser {
    std::string userID;
    std::string token;
};
