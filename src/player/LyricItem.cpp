#include "player/LyricItem.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Line breaks at both ends go; a CR of a CRLF pair is a line break too.
std::string_view trimNewlines(std::string_view text) {
    while (!text.empty() && (text.front() == '\n' || text.front() == '\r')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Calls f with each line, without its line break, until f returns false.
template <typename F>
void forEachLine(std::string_view text, F&& f) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!f(line)) return;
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
        if (line.empty()) return true;
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) return true;  // a key with no value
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
        return true;
    });
}

// The longest start of text of at most `bytes` bytes that ends at a
// character boundary.
std::string_view cutAtCharacter(std::string_view text, size_t bytes) {
    if (text.size() <= bytes) return text;
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// Collects the body's timed lines within the lyric's bounds. Every time tag
// of a line makes a line of its own sharing the one text, and each of them
// counts that text against the lyric's text budget, since each is a row the
// view lays out. Whatever no longer fits is left out, from the first line
// or tag that does not fit; only a first text larger than the whole budget
// is kept in part, cut at a character.
class BodyReader {
public:
    explicit BodyReader(std::vector<LyricLine>& lines) : lines_(lines) {}

    // False once the bounds are reached: nothing more can be kept.
    bool read(std::string_view line) {
        size_t lastBracket = line.rfind(']');
        if (lastBracket == std::string_view::npos) return true;  // no tag at all
        std::string_view text = line.substr(lastBracket + 1);
        if (text.empty()) return true;
        std::string_view tags = line.substr(0, lastBracket);
        std::shared_ptr<const std::string> shared;
        size_t start = 0;
        while (start <= tags.size()) {
            size_t end = tags.find(']', start);
            if (end == std::string_view::npos) end = tags.size();
            std::string_view part = tags.substr(start, end - start);
            start = end + 1;
            if (part.size() < 2) continue;
            auto time = tagTime(part);
            if (!time) continue;
            if (lines_.size() >= LyricItem::kMaxLines || textBytes_ >= LyricItem::kMaxTextBytes) {
                cut_ = true;
                return false;
            }
            const size_t room = LyricItem::kMaxTextBytes - textBytes_;
            const size_t size = shared ? shared->size() : text.size();
            if (size > room && textBytes_ > 0) {
                // Whole lines only, so each text is held once.
                cut_ = true;
                return false;
            }
            if (!shared) {
                // Only a first text larger than the whole budget is cut.
                std::string_view kept = cutAtCharacter(text, room);
                if (kept.empty()) {
                    cut_ = true;
                    return false;
                }
                if (kept.size() < text.size()) cut_ = true;
                shared = std::make_shared<const std::string>(kept);
            }
            textBytes_ += shared->size();
            lines_.emplace_back(shared, *time);
        }
        return true;
    }

    bool cut() const { return cut_; }

private:
    std::vector<LyricLine>& lines_;
    size_t textBytes_ = 0;
    bool cut_ = false;
};

}  // namespace

LyricItem LyricItem::parseLyric(std::string_view text) {
    LyricItem item;
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
    size_t bodyStart = text.find("[0");
    if (bodyStart == std::string_view::npos) return item;
    parseHead(text.substr(0, bodyStart), item);
    std::vector<LyricLine> lines;
    lines.reserve(64);
    BodyReader body(lines);
    forEachLine(trimNewlines(text.substr(bodyStart)), [&body](std::string_view line) { return body.read(line); });
    item.linesLeftOut = body.cut();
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
