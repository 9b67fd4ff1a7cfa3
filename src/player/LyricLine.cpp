#include "player/LyricLine.h"

LyricLine LyricLine::fromDictionary(const nlohmann::json& dictionary) {
    LyricLine line;
    if (!dictionary.is_object()) return line;
    if (auto text = dictionary.find("lrc"); text != dictionary.end() && text->is_string())
        line.lrc = text->get<std::string>();
    if (auto time = dictionary.find("startTime"); time != dictionary.end() && time->is_number())
        line.startTime = time->get<long>();
    return line;
}
