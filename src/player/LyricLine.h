#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

// One timed line of a lyric: its text and when it starts, in hundredths of a
// second from the start of the song. Views read the two by the names "lrc"
// and "startTime".
//
// The text is shared, never copied: a line sung several times (a refrain
// under several time tags) is one text held by each of its lines, and copies
// of a lyric's lines cost a pointer each, whatever their text holds.
class LyricLine {
public:
    LyricLine() = default;
    LyricLine(std::string text, long startTime);
    LyricLine(std::shared_ptr<const std::string> text, long startTime);

    const std::string& lrc() const;
    // The text as held, for telling which lines share one.
    const std::shared_ptr<const std::string>& sharedText() const { return text_; }

    long startTime = 0;

    // From a record with "lrc" (text) and "startTime" (integer); anything
    // else gives an empty line at 0.
    static LyricLine fromDictionary(const nlohmann::json& dictionary);
    nlohmann::json toDictionary() const { return {{"lrc", lrc()}, {"startTime", startTime}}; }

    // Earlier first; equal times keep their order when sorted stably.
    static bool timeSort(const LyricLine& a, const LyricLine& b) { return a.startTime < b.startTime; }
    bool operator==(const LyricLine& other) const { return startTime == other.startTime && lrc() == other.lrc(); }

private:
    std::shared_ptr<const std::string> text_;
};
