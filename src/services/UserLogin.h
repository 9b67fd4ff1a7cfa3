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
    // installs it. An answer whose status is not 1 is a refusal and installs
    // nothing. refresh: a bad answer fails with -993 instead of -995, and an
    // answer arriving after a sign-in or sign-out, or after a later-asked
    // refresh was installed, installs nothing (-993).
    static void fetchProfileAndInstall(const std::string& uid, const std::string& token, const std::string& loginType,
                                       bool refresh, UserManager::Completion block);
    // The device identifier sent with logins.
    static std::string deviceIdentifier();
};
