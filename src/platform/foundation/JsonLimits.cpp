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

// Builds the tree from the parser's events and leaves out everything past the
// value limit; see parseUntrustedJsonKeepingFirst. (The parser's own callback
// looks through a container for left-out members each time one of its
// members ends, which makes a list of many records cost its length squared.)
class FirstValuesBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    using Json = nlohmann::json;

    explicit FirstValuesBuilder(std::size_t limit) : limit_(limit) {}

    bool null() override { return add(Json(nullptr)); }
    bool boolean(bool value) override { return add(Json(value)); }
    bool number_integer(number_integer_t value) override { return add(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return add(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return add(Json(value)); }
    bool string(string_t& value) override { return add(Json(std::move(value))); }
    bool binary(binary_t&) override { return false; }  // never in JSON text
    bool start_object(std::size_t) override { return open(Json::object(), false); }
    bool start_array(std::size_t) override { return open(Json::array(), true); }
    bool key(string_t& name) override {
        key_ = std::move(name);
        return true;
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    Json& root() { return root_; }
    bool cut() const { return cut_; }
    bool refused() const { return refused_; }

private:
    struct Open {
        Json* value;
        bool isArray;
    };

    // Counts the value and says whether it is kept.
    bool counts() {
        if (cut_) return false;
        if (++values_ <= limit_) return true;
        cut_ = true;
        // The outermost list open here ends here; the record of it that was
        // only begun goes whole, and what it holds reports its end unkept.
        std::size_t list = 0;
        while (list < open_.size() && !open_[list].isArray) ++list;
        if (list == open_.size()) {
            // Past the limit in no list (an object of endless members):
            // there is no first part of it to show.
            refused_ = true;
            return false;
        }
        if (list + 1 < open_.size()) open_[list].value->erase(open_[list].value->size() - 1);
        unkeptOpen_ = open_.size() - (list + 1);
        open_.resize(list + 1);
        return false;
    }

    Json* place(Json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& parent = *open_.back().value;
        if (open_.back().isArray) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        Json& member = parent[key_];
        member = std::move(value);
        return &member;
    }

    bool add(Json value) {
        if (counts()) place(std::move(value));
        return !refused_;
    }

    bool open(Json container, bool isArray) {
        if (counts())
            open_.push_back({place(std::move(container)), isArray});
        else
            ++unkeptOpen_;
        return !refused_;
    }

    bool close() {
        if (unkeptOpen_ > 0)
            --unkeptOpen_;
        else if (!open_.empty())
            open_.pop_back();
        return true;
    }

    std::size_t limit_;
    std::size_t values_ = 0;
    Json root_;
    std::vector<Open> open_;      // the kept containers still open, outermost first
    std::size_t unkeptOpen_ = 0;  // open containers past the cut, whose ends are not ours
    std::string key_;
    bool cut_ = false;
    bool refused_ = false;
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
    FirstValuesBuilder builder(valueLimit);
    try {
        const bool read = nlohmann::json::sax_parse(bytes, &builder, nlohmann::json::input_format_t::json,
                                                    /*strict=*/true, /*ignore_comments=*/false);
        if (!read || builder.refused()) return {refused, false};
        return {std::move(builder.root()), builder.cut()};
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
