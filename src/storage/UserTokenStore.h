#pragma once

#include <optional>
#include <string>

// The sign-in tokens in the platform's protected credential store, one per
// user id. Never in the database, the user defaults or any log.
class UserTokenStore {
public:
    static constexpr const char* kService = "com.zorvek.Zorvek.token";

    static std::optional<std::string> token(const std::string& userID);
    static bool setToken(const std::string& userID, const std::string& token);
    static bool removeAll();
};
