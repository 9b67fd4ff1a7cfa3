#pragma once

#include <cstdint>
#include <string>

// What the service tells of an account beyond its id and token: the fields
// the signed-in user holds and the table "user" keeps, listed once here.
struct UserProfile {
    std::string userName;  // column "nickname"
    std::string desc;
    std::string sex;
    // JSON text of an array of {tag_id, tag_name}; empty when none. Column "type".
    std::string tag;
    std::string iconUrl;  // column "icon"
    std::string phototime;
    // "zorvek" for an e-mail account, else the network key. Column "logintype".
    std::string loginType;
    std::uint32_t fanCount = 0;
    std::uint32_t followCount = 0;
    std::uint32_t collectCount = 0;
    std::uint32_t taskCount = 0;
    std::uint32_t shareCount = 0;
};
