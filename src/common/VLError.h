#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/Error.h"

// The program's own errors, with fixed negative codes and localised texts.
class VLError {
public:
    static constexpr const char* kDomain = "com.zorvek.Zorvek";
    static constexpr const char* kTable = "VLError";

    enum Code : long {
        ConnectFailed = -1000,
        InvalidStreamUrl = -999,
        PlayStreamFailed = -998,
        SignupFailed = -997,
        EmailExists = -996,
        LoginFailed = -995,
        UserNotExists = -994,
        UpdateUserInfoFailed = -993,
        InvalidLyricKey = -992,
        // Why a download did not finish, each said as what it is.
        DownloadTooLarge = -985,
        DiskFull = -984,
        DownloadNotSaved = -983,
        DownloadNetworkFailed = -982,
        DownloadBadAnswer = -981,
    };

    static platform::Error errorWithCode(long code);
    static platform::Error errorWithCode(long code, const std::string& desc);
    // {"NSLocalizedDescription": text}
    static nlohmann::json userInfo(long code);
    // The localisation key of a code, "" for codes outside the table.
    static std::string keyForCode(long code);
};
