/*
 * Maps the fixed error codes to localisation keys and builds platform errors in the program's
 * domain, whose description is that key's text from the VLError table.
 */
#include "common/VLError.h"

#include "platform/foundation/Localization.h"

// Codes outside the enum, including the numbers between -991 and -986 that no case names, give an
// empty key.
std::string VLError::keyForCode(long code) {
    switch (code) {
        case ConnectFailed: return "error_connect_failed";
        case InvalidStreamUrl: return "error_invalid_stream_url";
        case PlayStreamFailed: return "error_play_stream_failed";
        case SignupFailed: return "error_signup_failed";
        case EmailExists: return "error_email_exists";
        case LoginFailed: return "error_login_failed";
        case UserNotExists: return "error_user_not_exists";
        case UpdateUserInfoFailed: return "error_update_user_info_failed";
        case InvalidLyricKey: return "error_invalid_lyric_key";
        case DownloadTooLarge: return "error_download_too_large";
        case DiskFull: return "error_disk_full";
        case DownloadNotSaved: return "error_download_not_saved";
        case DownloadNetworkFailed: return "error_download_network_failed";
        case DownloadBadAnswer: return "error_download_bad_answer";
        default: return "";
    }
}

// An empty key skips the lookup and gives an empty description instead of asking the table for an
// empty key.
static std::string describe(long code) {
    std::string key = VLError::keyForCode(code);
    return key.empty() ? "" : platform::Localization::shared().string(key, VLError::kTable);
}

platform::Error VLError::errorWithCode(long code) { return {kDomain, code, describe(code)}; }

// Keeps the program's domain and the given code but uses the caller's text as is, with no lookup.
platform::Error VLError::errorWithCode(long code, const std::string& desc) { return {kDomain, code, desc}; }

// Carries the same description errorWithCode would build for this code, under the key name error
// info uses for the user-facing text.
nlohmann::json VLError::userInfo(long code) { return {{"NSLocalizedDescription", describe(code)}}; }
