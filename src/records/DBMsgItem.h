#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Object.h"

// One private letter between the signed-in user and another user.
struct DBMsgItem : platform::Object {
    std::optional<std::string> msgID;      // the service's letter id
    std::optional<std::string> objUserID;  // the other user, whoever wrote it
    bool sendByMe = false;
    std::optional<std::string> userName;   // the other user's nickname
    std::optional<std::string> userIconUrl;
    std::optional<std::string> postTime;   // Unix seconds as text
    std::optional<std::string> content;
    bool read = false;
    bool markToDelete = false;             // edit-mode selection, never stored

    // "<msgID>:<content>"
    std::string description() const { return msgID.value_or("") + ":" + content.value_or(""); }
};
