#include "common/NullReplacement.h"

#include <utility>
#include <vector>

namespace {

using Json = nlohmann::json;

// A container still to be filled: its source and its (already typed, empty
// or pre-sized) copy.
struct Pending {
    const Json* source;
    Json* copy;
};

// Answers come from outside, so their depth is not ours to choose: the walk
// keeps its own stack instead of recursing, and a deeply nested answer cannot
// exhaust the thread's stack.
Json copyReplacingNulls(const Json& root) {
    Json result = root.is_object() ? Json::object() : Json::array();
    std::vector<Pending> pending{{&root, &result}};

    // Fills one child slot and, for a container, queues it for its own walk.
    auto place = [&pending](const Json& from, Json& to) {
        if (from.is_null()) {
            to = "";
        } else if (from.is_object()) {
            to = Json::object();
            pending.push_back({&from, &to});
        } else if (from.is_array()) {
            to = Json::array();
            pending.push_back({&from, &to});
        } else {
            to = from;
        }
    };

    while (!pending.empty()) {
        Pending item = pending.back();
        pending.pop_back();
        if (item.source->is_object()) {
            // Map nodes keep their address, so queued pointers stay valid.
            for (const auto& [key, value] : item.source->items()) {
                place(value, (*item.copy)[key]);
            }
        } else {
            // Sized once before any slot is handed out, so the slots never move.
            auto& elements = item.copy->get_ref<Json::array_t&>();
            elements.resize(item.source->size());
            for (std::size_t i = 0; i < elements.size(); ++i) {
                place((*item.source)[i], elements[i]);
            }
        }
    }
    return result;
}

}  // namespace

nlohmann::json dictionaryByReplacingNullsWithBlanks(const nlohmann::json& dictionary) {
    if (!dictionary.is_object()) {
        return Json::object();
    }
    return copyReplacingNulls(dictionary);
}

nlohmann::json arrayByReplacingNullsWithBlanks(const nlohmann::json& array) {
    if (!array.is_array()) {
        return Json::array();
    }
    return copyReplacingNulls(array);
}
