#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "player/LyricLine.h"

// A parsed lyric: the head tags and the timed lines in ascending order.
class LyricItem {
public:
    // The start time and text of the line shown when a song has no lyric.
    static constexpr long kPlaceholderStartTime = 99999999;
    static constexpr const char* kPlaceholderText = "暂无歌词...";

    // What one lyric may hold. Every time tag makes a line, a row of the
    // lyric view; the text budget counts each line's text once per line,
    // though lines of one text share it, since each row lays its text out.
    // A song's lyric is a few hundred lines of a few dozen bytes, with a
    // refrain under several tags: ten thousand lines is a line a second for
    // close to three hours, and a mebibyte is sixteen times the text of a
    // song of 600 lines of 100 bytes. What does not fit is left out, from the
    // first line or tag over a bound; a first text over the whole budget
    // keeps its start, cut at a character.
    static constexpr size_t kMaxLines = 10'000;
    static constexpr size_t kMaxTextBytes = 1 << 20;

    std::optional<std::string> author;    // [ar:]
    std::optional<std::string> title;     // [ti:]
    std::optional<std::string> album;     // [al:]
    std::optional<std::string> byWorker;  // [by:]
    long offset = 0;                      // [offset:], kept as given
    // Absent when no line was parsed.
    std::optional<std::vector<LyricLine>> lrcArray;
    long currentLine = 0;
    long totalLine = 0;
    bool linesLeftOut = false;  // a bound above cut the lyric short
    double timeCostOnLoading = 0;  // seconds from the start of the load to its report

    // LRC text to an item. Never fails: what cannot be read is skipped.
    static LyricItem parseLyric(std::string_view text);
    // The one-line item of a song without lyric.
    static LyricItem placeholder();

    // Index of the first line starting at or after `hundredths`, the line
    // the lyric view highlights; -1 when every line starts earlier.
    long indexOfFirstLineFrom(long hundredths) const;
};
