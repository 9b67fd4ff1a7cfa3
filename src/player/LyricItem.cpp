#include "player/LyricItem.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Line breaks at both ends go; a CR of a CRLF pair is a line break too.
std::string_view trimNewlines(std::string_view text) {
    while (!text.empty() && (text.front() == '\n' || text.front() == '\r')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

template <typename F>
void forEachLine(std::string_view text, F&& f) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        f(line);
        start = end + 1;
    }
}

// The characters [from, from + count) of text, or as many of them as exist.
std::string_view clipped(std::string_view text, size_t from, size_t count) {
    if (from >= text.size()) return {};
    return text.substr(from, std::min(count, text.size() - from));
}

// The leading integer of a text, as a phone's intValue reads it: leading
// spaces, an optional sign, digits; 0 when there are none.
long leadingInteger(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace((unsigned char)text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long value = 0;
    for (; i < text.size() && std::isdigit((unsigned char)text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 100'000'000) break;  // no time or offset is this large
    }
    return negative ? -value : value;
}

// The leading decimal number of a short text ("05", "5.", ".5"); 0 when none.
float leadingDecimal(std::string_view text) {
    char buffer[16] = {};
    size_t n = std::min(text.size(), sizeof(buffer) - 1);
    std::copy_n(text.begin(), n, buffer);
    return std::strtof(buffer, nullptr);
}

// A time tag without its "]": "[mm:ss.xx". Minutes are characters 1-2 and
// seconds characters 4-5, as the service's lyrics have always been read; the
// fraction after the seconds is not used. A part that does not start with a
// digit is no time tag.
std::optional<long> tagTime(std::string_view part) {
    if (part.size() < 2 || part[0] != '[' || !std::isdigit((unsigned char)part[1])) return std::nullopt;
    long minutes = leadingInteger(clipped(part, 1, 2));
    float seconds = leadingDecimal(clipped(part, 4, 2));
    float total = float(minutes * 6000) + seconds * 100.0f;
    if (!(total >= 0)) return std::nullopt;
    return long(total);
}

void parseHead(std::string_view head, LyricItem& item) {
    forEachLine(trimNewlines(head), [&item](std::string_view line) {
        if (line.empty()) return;
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) return;  // a key with no value
        std::string_view key = line.substr(0, colon);
        std::string_view rest = line.substr(colon + 1);
        std::string value(rest.substr(0, rest.find(':')));
        value.erase(std::remove(value.begin(), value.end(), ']'), value.end());
        if (key == "[ar")
            item.author = value;
        else if (key == "[ti")
            item.title = value;
        else if (key == "[al")
            item.album = value;
        else if (key == "[by")
            item.byWorker = value;
        else if (key == "[offset")
            item.offset = leadingInteger(value);
    });
}

void parseBody(std::string_view body, std::vector<LyricLine>& lines) {
    forEachLine(trimNewlines(body), [&lines](std::string_view line) {
        size_t lastBracket = line.rfind(']');
        if (lastBracket == std::string_view::npos) return;  // no tag at all
        std::string_view text = line.substr(lastBracket + 1);
        if (text.empty()) return;
        std::string_view tags = line.substr(0, lastBracket);
        size_t start = 0;
        while (start <= tags.size()) {
            size_t end = tags.find(']', start);
            if (end == std::string_view::npos) end = tags.size();
            std::string_view part = tags.substr(start, end - start);
            if (part.size() >= 2)
                if (auto time = tagTime(part)) lines.push_back({std::string(text), *time});
            start = end + 1;
        }
    });
}

}  // namespace

LyricItem LyricItem::parseLyric(std::string_view text) {
    LyricItem item;
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
    size_t bodyStart = text.find("[0");
    if (bodyStart == std::string_view::npos) return item;
    parseHead(text.substr(0, bodyStart), item);
    std::vector<LyricLine> lines;
    lines.reserve(64);
    parseBody(text.substr(bodyStart), lines);
    std::stable_sort(lines.begin(), lines.end(), LyricLine::timeSort);
    item.totalLine = long(lines.size());
    if (!lines.empty()) item.lrcArray = std::move(lines);
    return item;
}

LyricItem LyricItem::placeholder() {
    LyricItem item;
    item.lrcArray = std::vector<LyricLine>{{kPlaceholderText, kPlaceholderStartTime}};
    item.totalLine = 1;
    return item;
}

long LyricItem::indexOfFirstLineFrom(long hundredths) const {
    if (!lrcArray) return -1;
    auto found = std::lower_bound(lrcArray->begin(), lrcArray->end(), hundredths,
                                  [](const LyricLine& line, long t) { return line.startTime < t; });
    return found == lrcArray->end() ? -1 : long(found - lrcArray->begin());
}
