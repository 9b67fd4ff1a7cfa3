#include "platform/foundation/JsonLimits.h"

#include <memory>
#include <vector>

namespace platform {

namespace {

struct JsonShape {
    std::size_t deepest = 0;  // limit + 1 once past the depth limit
    std::size_t values = 1;   // limit + 1 once past the value limit
};

// One pass over the bytes, outside strings, that stops as soon as either
// limit is passed: a document is judged before any of its tree is built.
JsonShape measure(std::string_view bytes, std::size_t depthLimit, std::size_t valueLimit) {
    JsonShape shape;
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : bytes) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > shape.deepest) shape.deepest = depth;
            if (shape.deepest > depthLimit) return {depthLimit + 1, shape.values};
            // Every container is a value; its members are counted by commas.
            if (++shape.values > valueLimit) return {shape.deepest, valueLimit + 1};
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        } else if (c == ',') {
            if (++shape.values > valueLimit) return {shape.deepest, valueLimit + 1};
        }
    }
    return shape;
}

constexpr std::size_t kNoLimit = std::size_t(-1) - 1;

}  // namespace

std::size_t jsonNestingDepth(std::string_view bytes, std::size_t limit) {
    return measure(bytes, limit, kNoLimit).deepest;
}

std::size_t jsonValueBound(std::string_view bytes, std::size_t limit) {
    return measure(bytes, kNoLimit, limit).values;
}

nlohmann::json parseUntrustedJson(std::string_view bytes) {
    const JsonShape shape = measure(bytes, kMaxJsonDepth, kMaxJsonValues);
    if (shape.deepest > kMaxJsonDepth || shape.values > kMaxJsonValues)
        return nlohmann::json(nlohmann::json::value_t::discarded);
    try {
        return nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
    } catch (const nlohmann::json::exception&) {
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
}

namespace {

// Follows the parser's events and leaves out everything past the value limit;
// see parseUntrustedJsonKeepingFirst.
class FirstValuesKeeper {
public:
    explicit FirstValuesKeeper(std::size_t limit) : limit_(limit) {}

    bool operator()(int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        using Event = nlohmann::json::parse_event_t;
        const auto level = std::size_t(depth);
        switch (event) {
            case Event::object_start:
            case Event::array_start:
                if (!countValue(level)) return false;
                open_.resize(level);
                open_.push_back(event == Event::array_start);
                return true;
            case Event::value:
                return countValue(level);
            case Event::key:
                return !cut_;
            case Event::object_end:
            case Event::array_end:
                // Only containers kept at their start report their end: after
                // the cut, those are the list and what holds it (kept), and
                // the records inside it that were only begun (dropped).
                return !cut_ || level <= listLevel_;
        }
        return true;
    }

    bool cut() const { return cut_; }
    bool refused() const { return refused_; }

private:
    // level: how many containers are open around the value.
    bool countValue(std::size_t level) {
        if (cut_) return false;
        if (++values_ <= limit_) return true;
        cut_ = true;
        open_.resize(level);
        for (std::size_t i = 0; i < open_.size(); ++i)
            if (open_[i]) {
                listLevel_ = i;
                return false;
            }
        // Values past the limit in no list (an object of endless members):
        // there is no first part of it to show.
        refused_ = true;
        return false;
    }

    std::size_t limit_;
    std::size_t values_ = 0;
    std::vector<bool> open_;  // the open containers, outermost first: true for an array
    bool cut_ = false;
    bool refused_ = false;
    std::size_t listLevel_ = 0;  // where the cut list is among the open containers
};

}  // namespace

BoundedJson parseUntrustedJsonKeepingFirst(std::string_view bytes, std::size_t valueLimit) {
    const nlohmann::json refused(nlohmann::json::value_t::discarded);
    // Depth first, whatever the count: a deep answer is refused, not cut.
    if (jsonNestingDepth(bytes) > kMaxJsonDepth) return {refused, false};
    if (jsonValueBound(bytes, valueLimit) <= valueLimit) {
        try {
            return {nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false), false};
        } catch (const nlohmann::json::exception&) {
            return {refused, false};
        }
    }
    auto keeper = std::make_shared<FirstValuesKeeper>(valueLimit);
    try {
        auto value = nlohmann::json::parse(
            bytes,
            [keeper](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
                return (*keeper)(depth, event, parsed);
            },
            /*allow_exceptions=*/false, /*ignore_comments=*/false);
        if (keeper->refused() || value.is_discarded()) return {refused, false};
        return {std::move(value), keeper->cut()};
    } catch (const nlohmann::json::exception&) {
        return {refused, false};
    }
}

bool keepWithinDepth(int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
    return depth <= int(kMaxJsonDepth);
}

nlohmann::json parseJsonWithinDepth(std::string_view bytes) {
    try {
        return nlohmann::json::parse(bytes, keepWithinDepth, /*allow_exceptions=*/false);
    } catch (const nlohmann::json::exception&) {
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
}

}  // namespace platform
