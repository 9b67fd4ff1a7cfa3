#pragma once

#include <string>

#include <nlohmann/json.hpp>

// A follow list's answer as both list screens read it: a JSON array of
// people (kept up to the bound on an answer's values, the rest left out), or
// the web API's "not login" refusal, or bytes that cannot be read at all
// (said, the list kept), or anything else, which changes nothing.
struct FollowListAnswer {
    enum class Kind { List, NotLogin, Unreadable, Other };
    // What a list makes of the array before its people are picked (the
    // followers list blanks nulls; the following list takes it as it is).
    using ItemReader = nlohmann::json (*)(const nlohmann::json& array);

    Kind kind = Kind::Other;
    nlohmann::json items = nlohmann::json::array();  // the people, when a List
    bool leftOut = false;                            // the list was too long to take whole

    static FollowListAnswer read(const std::string& bytes, ItemReader reader);
    // Only records of a person become rows; anything else in a damaged
    // answer would be a row with no name.
    static bool isPerson(const nlohmann::json& item);
};
