#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

// One song shared into the hall. Records are shared by reference between a
// list and the screens opened from it, so a count or flag changed on one is
// seen by all.
//
// A feed is a repost exactly when originalFeedID is set, and carries a
// comment preview exactly when commentID is set; an unset text is therefore
// not the same as an empty one.
struct DBFeedItem : platform::Object {
    std::optional<std::string> feedID;
    std::optional<std::string> originalFeedID;
    std::optional<std::string> originalUserID;
    std::optional<std::string> originalUserName;
    std::optional<std::string> originalIconUrl;
    std::optional<std::string> postTime;  // seconds since 1970 as text
    std::optional<std::string> timeline;  // the service's own time value, never shown
    std::optional<std::string> content;   // the poster's text
    std::int32_t totalListened = 0;
    std::int32_t totalCollected = 0;
    std::int32_t totalShared = 0;
    std::int32_t totalComments = 0;
    bool collected = false;               // the signed-in user collected it
    std::optional<std::string> userID;
    std::optional<std::string> userName;
    std::optional<std::string> iconUrl;
    bool followed = false;                // the signed-in user follows the poster
    std::optional<std::string> musicID;   // the song's md5sum
    std::optional<std::string> musicTitle;
    std::optional<std::string> musicArtist;
    std::optional<std::string> musicArtwork;
    std::optional<std::string> commentID;
    std::optional<std::string> commentTime;
    std::optional<std::string> commentContent;
    std::optional<std::string> commentScore;  // support count as text
    std::optional<std::string> commentUserID;
    std::optional<std::string> commentUserName;
    std::optional<std::string> commentIconUrl;
};
