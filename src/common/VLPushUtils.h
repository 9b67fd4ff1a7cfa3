#pragma once

#include <optional>
#include <string>

// Registers the signed-in user and this device with the push-registration
// server after a sign-in, once per user.
class VLPushUtils {
public:
    static constexpr const char* kPushUserIDKey = "pushUserID";
    static constexpr const char* kPushTokenKey = "pushToken";
    static constexpr const char* kDeviceIdKey = "uuid_md5sum";

    // currentUserID: the signed-in user's id, nullopt when nobody is signed in.
    static void checkPushInfo(const std::optional<std::string>& currentUserID);
    static void uploadToken(const std::optional<std::string>& token, const std::optional<std::string>& uid,
                            const std::string& uuid);
    // The device identifier, made once (MD5 of a new UUID) and kept in the user defaults.
    static std::string deviceIdentifier();
};
