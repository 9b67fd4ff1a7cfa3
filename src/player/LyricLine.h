#pragma once

#include <string>

#include <nlohmann/json.hpp>

// One timed line of a lyric: its text and when it starts, in hundredths of a
// second from the start of the song. Views read the two by the names "lrc"
// and "startTime".
struct LyricLine {
    std::string lrc;
    long startTime = 0;

    // From a record with "lrc" (text) and "startTime" (integer); anything
    // else gives an empty line at 0.
    static LyricLine fromDictionary(const nlohmann::json& dictionary);
    nlohmann::json toDictionary() const { return {{"lrc", lrc}, {"startTime", startTime}}; }

    // Earlier first; equal times keep their order when sorted stably.
    static bool timeSort(const LyricLine& a, const LyricLine& b) { return a.startTime < b.startTime; }
    bool operator==(const LyricLine&) const = default;
};
