#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Object.h"

// One answer to a task; it may reply to an earlier answer of the same task.
struct DBTaskCommentItem : platform::Object {
    std::optional<std::string> commentID;
    std::optional<std::string> userID;
    std::optional<std::string> userName;
    std::optional<std::string> iconUrl;
    std::optional<std::string> content;
    std::optional<std::string> postTime;        // seconds since 1970 as text
    std::optional<std::string> targetCommentID; // the answer replied to
    std::optional<std::string> targetUserID;
    std::optional<std::string> targetUserName;
    std::optional<std::string> targetIconUrl;
    std::optional<std::string> taskID;
    bool isReply = false;
    bool isMoreVisable = false;                 // the answer's action menu is open
    float cellHeight = 0.0f;                    // cached row height, 0 until computed
    float textViewHeight = 0.0f;
};
