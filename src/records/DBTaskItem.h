#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

// One request to other users to name a song: a recording that found nothing,
// or only a text.
struct DBTaskItem : platform::Object {
    bool isMoreVisable = false;
    std::optional<std::string> taskID;
    std::int32_t taskType = 0;            // 1 text only, 2 humming, 3 original recording
    std::optional<std::string> userID;    // the asker
    std::optional<std::string> userName;
    std::optional<std::string> iconUrl;
    std::optional<std::string> postTime;  // seconds since 1970 as text
    std::optional<std::string> content;
    std::optional<std::string> streamID;  // the recording on the upload service; "0" for text only
    std::optional<std::string> streamUrl;
    std::int32_t streamDuration = 0;      // whole seconds
    std::int32_t commentScore = 0;        // number of answers
    std::int32_t taskStatus = 0;          // 1 open, 2 solved
    std::optional<std::string> adoptID;   // "0" when no answer is adopted
    // Row measurements cached with the record so they survive moving it
    // between lists; 0 until first measured.
    float cellHeight = 0.0f;
    float textViewHeight = 0.0f;
};
