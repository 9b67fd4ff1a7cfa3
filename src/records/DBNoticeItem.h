#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

// One notice about something that happened around the signed-in user. A row
// whose contents have not been fetched yet has only its id (type 0).
struct DBNoticeItem : platform::Object {
    std::int64_t noticeID = 0;           // the service's ids go past 2^31
    std::optional<std::string> postTime;  // Unix seconds as text
    std::optional<std::string> userID;    // the user who caused the notice
    std::optional<std::string> userName;
    std::optional<std::string> iconUrl;
    std::int32_t noticeType = 0;          // 1 to 7; 0 while only pending
    std::optional<std::string> dataID1;   // feed id or task id, by type
    std::optional<std::string> dataID2;   // feed type, answer id or reposted feed id, by type
    std::optional<std::string> dataID3;
    std::optional<std::string> musicID;   // the song's md5sum (types 1 and 6)
    std::optional<std::string> content1;  // the shared song's title (type 1)
    std::optional<std::string> content2;
    bool pulled = false;                  // contents fetched
    bool read = false;
    bool markToDelete = false;            // edit-mode selection, never stored

    // The localized text of the notice's kind; type 1 fills in the song
    // title; types without a text (7 and unknown ones) give "".
    std::string getTypeText() const;
};
