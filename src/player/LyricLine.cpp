/*
 * Builds lyric lines that hold their text through a shared pointer, and reads one from a JSON
 * record.
 */
#include "player/LyricLine.h"

LyricLine::LyricLine(std::string text, long startTime)
    : startTime(startTime), text_(std::make_shared<const std::string>(std::move(text))) {}

LyricLine::LyricLine(std::shared_ptr<const std::string> text, long startTime)
    : startTime(startTime), text_(std::move(text)) {}

const std::string& LyricLine::lrc() const {
    // A default-made line has no text; lrc() then returns this empty string.
    static const std::string empty;
    return text_ ? *text_ : empty;
}

LyricLine LyricLine::fromDictionary(const nlohmann::json& dictionary) {
    LyricLine line;
    if (!dictionary.is_object()) return line;
    if (auto text = dictionary.find("lrc"); text != dictionary.end() && text->is_string())
        line = LyricLine(text->get<std::string>(), 0);
    // Set after the text, because building the line from "lrc" resets the time to 0.
    if (auto time = dictionary.find("startTime"); time != dictionary.end() && time->is_number())
        line.startTime = time->get<long>();
    return line;
}
