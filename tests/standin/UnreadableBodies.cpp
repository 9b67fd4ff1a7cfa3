/*
 * Builds damaged copies of a JSON answer body. Each reads the body, finds a target value depth
 * first with firstOf, swaps it for a marker string, dumps the JSON, and then replaces the quoted
 * marker with raw text, so the output holds text that no JSON encoder would write.
 */
#include "standin/UnreadableBodies.h"

#include <vector>

#include <nlohmann/json.hpp>

namespace standin::unreadable {

namespace {

constexpr const char* kMarker = "@@unreadable@@";

std::string replacedMarker(const nlohmann::json& value, const std::string& with) {
    std::string text = value.dump();
    const std::string quoted = std::string("\"") + kMarker + "\"";
    auto at = text.find(quoted);
    // Replaces only the first occurrence, which is the one value firstOf marked.
    if (at != std::string::npos) text.replace(at, quoted.size(), with);
    return text;
}

// Substring match, so keys such as "comments_count" or "total_num" count too.
bool namesACount(const std::string& key) {
    return key.find("total") != std::string::npos || key.find("count") != std::string::npos ||
           key.find("cnt") != std::string::npos;
}

// The first value (depth first, in the answer's order) that pred takes.
template <class Pred>
nlohmann::json* firstOf(nlohmann::json& value, const std::string& key, Pred pred) {
    if (pred(value, key)) return &value;
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            if (auto* found = firstOf(*it, it.key(), pred)) return found;
    } else if (value.is_array()) {
        for (auto& element : value)
            if (auto* found = firstOf(element, key, pred)) return found;
    }
    return nullptr;
}

}  // namespace

std::string cutShort(const std::string& body) {
    // Example: 500 bytes keep 400; 200 bytes keep 100, because only bodies over 200 lose a fixed
    // 100.
    return body.substr(0, body.size() > 200 ? body.size() - 100 : body.size() / 2);
}

std::string loneSurrogate(const std::string& body) {
    auto value = nlohmann::json::parse(body, nullptr, false);
    if (value.is_discarded()) return "\"\\ud800\"";
    auto* text = firstOf(value, "", [](const nlohmann::json& v, const std::string&) { return v.is_string(); });
    if (!text) return "[\"\\ud800\"," + body + "]";
    const std::string kept = text->get<std::string>();
    *text = kMarker;
    // The escape stands in the JSON text itself: no encoder writes it.
    return replacedMarker(value, "\"\\ud800" + nlohmann::json(kept).dump().substr(1));
}

std::string numberPastDouble(const std::string& body) {
    auto value = nlohmann::json::parse(body, nullptr, false);
    if (value.is_discarded()) return "1e400";
    auto* number = firstOf(value, "", [](const nlohmann::json& v, const std::string& key) {
        return (v.is_number() || v.is_string()) && namesACount(key);
    });
    if (!number)
        number = firstOf(value, "", [](const nlohmann::json& v, const std::string&) { return v.is_number(); });
    if (!number) return "[1e400," + body + "]";
    *number = kMarker;
    return replacedMarker(value, "1e400");
}

}  // namespace standin::unreadable
