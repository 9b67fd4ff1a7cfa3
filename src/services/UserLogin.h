#pragma once

#include <string>

#include "services/UserManager.h"

// The web-API exchanges of signing up, signing in and refreshing the
// profile. Each completion runs exactly once, on the main thread; a failure
// changes nothing that was stored.
class UserLogin {
public:
    static void signUp(const std::string& email, const std::string& password, UserManager::Completion block);
    static void logInWithEmail(const std::string& email, const std::string& password, UserManager::Completion block);
    static void logInWithShareType(int platformType, const std::string& from, UserManager::Completion block);
    // Fetches uid's profile, builds a fresh user with token and loginType and
    // installs it. refresh: a bad answer fails with -993 instead of -995, and
    // an answer arriving after the session changed installs nothing (-993).
    static void fetchProfileAndInstall(const std::string& uid, const std::string& token, const std::string& loginType,
                                       bool refresh, UserManager::Completion block);
    // The device identifier sent with logins.
    static std::string deviceIdentifier();
};
