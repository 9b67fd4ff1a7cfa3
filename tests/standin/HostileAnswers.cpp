#include "standin/HostileAnswers.h"

#include <functional>
#include <random>
#include <vector>

#include "standin/HostilePages.h"
#include "standin/HostilePictures.h"

namespace standin {

namespace {

// Stands for a place in the dumped text that is rewritten afterwards (the
// JSON writer refuses bytes that are not UTF-8 and would recurse through
// 100 000 levels).
constexpr const char* kDeepMarker = "\"@@hostile-deep@@\"";
// Unquoted, unlike kDeepMarker: it is replaced inside the dumped string's quotes, so the bad bytes
// sit within a JSON text rather than in place of it.
constexpr const char* kBadUtf8Marker = "@@hostile-utf8@@";
constexpr std::size_t kDeepLevels = 100000;
constexpr std::size_t kHugeBytes = 256 * 1024;

// Every node of the tree, root first, gathered with an explicit stack instead of recursion, so the
// walk's own depth does not grow with the answer's nesting.
std::vector<nlohmann::json*> nodesOf(nlohmann::json& root) {
    std::vector<nlohmann::json*> nodes, stack{&root};
    while (!stack.empty()) {
        auto* node = stack.back();
        stack.pop_back();
        nodes.push_back(node);
        if (node->is_structured())
            for (auto& child : *node) stack.push_back(&child);
    }
    return nodes;
}

template <class Pred>
nlohmann::json* pick(std::mt19937_64& random, nlohmann::json& root, Pred pred) {
    // A node chosen uniformly among those pred accepts, or null when none does; each call walks
    // the whole tree afresh.
    std::vector<nlohmann::json*> matching;
    for (auto* node : nodesOf(root))
        if (pred(*node)) matching.push_back(node);
    if (matching.empty()) return nullptr;
    return matching[std::uniform_int_distribution<std::size_t>(0, matching.size() - 1)(random)];
}

// A value of a different JSON kind from the one given; numbers and any other kinds fall to the
// default branch, which yields a numeric-looking text or a one-element array.
nlohmann::json otherKind(const nlohmann::json& value, std::mt19937_64& random) {
    switch (value.type()) {
        case nlohmann::json::value_t::string: return random() % 2 ? nlohmann::json(12345) : nlohmann::json(true);
        case nlohmann::json::value_t::object: return random() % 2 ? nlohmann::json("object") : nlohmann::json(7);
        case nlohmann::json::value_t::array: return random() % 2 ? nlohmann::json({{"a", 1}}) : nlohmann::json("list");
        case nlohmann::json::value_t::boolean: return "yes";
        case nlohmann::json::value_t::null: return nlohmann::json::object();
        default: return random() % 2 ? nlohmann::json("12abc") : nlohmann::json::array({1});
    }
}

// One of six out-of-range ids; case 3 gives the same large number as case 1, but as text, for
// clients that read ids from strings.
nlohmann::json hugeId(std::mt19937_64& random) {
    switch (random() % 6) {
        case 0: return 2147483648LL;
        case 1: return 9007199254740993LL;
        case 2: return -2147483649LL;
        case 3: return "9007199254740993";
        case 4: return 18446744073709551615ULL;
        default: return 1e30;
    }
}

// Only the first occurrence is replaced; text without the marker comes back unchanged.
std::string replaced(std::string text, const std::string& marker, const std::string& with) {
    auto at = text.find(marker);
    if (at != std::string::npos) text.replace(at, marker.size(), with);
    return text;
}

// Applies one mutation to the parsed answer and returns the dumped text. Most cases edit the tree
// in place and reach the final dump. DeepNesting, Truncated and InvalidUtf8 return early, because
// their damage has to be made in the text, where the JSON writer cannot refuse it.
std::string mutateJson(nlohmann::json value, HostileAnswers::Mutation mutation, std::mt19937_64& random) {
    using M = HostileAnswers::Mutation;
    auto any = [](const nlohmann::json&) { return true; };
    // below first picks among nodes other than the root, then falls back to the root itself, so a
    // scalar answer still gets mutated.
    auto below = [&](auto pred) {
        // Prefer a node under the top so the envelope still reads as an answer.
        auto* node = pick(random, value, [&](const nlohmann::json& n) { return &n != &value && pred(n); });
        return node ? node : pick(random, value, pred);
    };
    switch (mutation) {
        case M::Null:
            *below(any) = nullptr;
            break;
        case M::WrongType: {
            auto* node = below(any);
            *node = otherKind(*node, random);
            break;
        }
        // Erases a random key of a random non-empty object; an answer with no such object becomes
        // an empty object.
        case M::MissingKey: {
            auto* node = pick(random, value, [](const nlohmann::json& n) { return n.is_object() && !n.empty(); });
            if (node) {
                auto it = node->begin();
                std::advance(it, random() % node->size());
                node->erase(it.key());
            } else {
                value = nlohmann::json::object();
            }
            break;
        }
        case M::ExtraKey: {
            auto* node = pick(random, value, [](const nlohmann::json& n) { return n.is_object(); });
            // With no object anywhere, the whole answer is wrapped as the value of an "unexpected"
            // key: [1,2] becomes {"unexpected":[1,2]}.
            if (!node) node = &value;
            if (node->is_object()) {
                (*node)["hostile_" + std::to_string(random() % 1000)] = otherKind(nullptr, random);
                (*node)["data_extra"] = nlohmann::json::array({nullptr, "x", 3});
            } else {
                value = {{"unexpected", value}};
            }
            break;
        }
        case M::EmptyString: {
            for (auto* node : nodesOf(value))
                if (node->is_string()) *node = "";
            break;
        }
        case M::HugeString: {
            std::string huge;
            while (huge.size() < kHugeBytes) huge += "晚风 wind ";
            *below(any) = huge;
            break;
        }
        case M::DeepNesting: {
            *below(any) = "@@hostile-deep@@";
            // The marker is stored as a JSON string and dumped, then the quoted marker in the text
            // is swapped for 100 000 opening and then closing brackets, so the tree itself never
            // holds the nesting.
            return replaced(value.dump(), kDeepMarker, std::string(kDeepLevels, '[') + std::string(kDeepLevels, ']'));
        }
        case M::ArrayForObject: {
            auto* node = pick(random, value, [](const nlohmann::json& n) { return n.is_object(); });
            if (!node) node = &value;
            *node = random() % 2 ? nlohmann::json::array({*node}) : nlohmann::json::array();
            break;
        }
        case M::Truncated: {
            std::string text = value.dump();
            // A body of n bytes is cut to a length in 0..n-1, so at least the last byte always
            // goes.
            return text.substr(0, text.empty() ? 0 : random() % text.size());
        }
        case M::InvalidUtf8: {
            auto* node = pick(random, value, [](const nlohmann::json& n) { return n.is_string(); });
            // When the answer holds no string, a node picked by below is overwritten with the
            // marker instead.
            if (!node) node = below(any);
            *node = std::string(kBadUtf8Marker);
            return replaced(value.dump(), kBadUtf8Marker, "\xff\xfe\xc3(\xed\xa0\x80");
        }
        case M::HugeIds: {
            bool changed = false;
            // Replaces every number and every non-empty all-digit text, so both 42 and "42" are
            // hit; when there is neither, one node picked by below takes a huge id.
            for (auto* node : nodesOf(value))
                if (node->is_number() || (node->is_string() && !node->get_ref<const std::string&>().empty() &&
                                          node->get_ref<const std::string&>().find_first_not_of("0123456789") ==
                                              std::string::npos)) {
                    *node = hugeId(random);
                    changed = true;
                }
            if (!changed) *below(any) = hugeId(random);
            break;
        }
        // Count only bounds the draw in mutate and names no damage.
        case M::Count: break;
    }
    return value.dump();
}

// Handles bodies that are empty or not JSON. Null, EmptyString and MissingKey empty the body, and
// WrongType and ArrayForObject replace it with a fixed JSON answer. The remaining cases, ExtraKey
// and HugeIds among them, cut it as Truncated does.
std::string mutateBytes(std::string body, HostileAnswers::Mutation mutation, std::mt19937_64& random) {
    using M = HostileAnswers::Mutation;
    switch (mutation) {
        case M::Null:
        case M::EmptyString:
        case M::MissingKey: return {};
        case M::HugeString: return body + std::string(kHugeBytes, 'x');
        case M::InvalidUtf8: return "\xff\xfe\xc3(" + body;
        case M::DeepNesting: return std::string(kDeepLevels, '[');
        case M::WrongType:
        case M::ArrayForObject: return R"({"status":1,"data":[null,1,"x"]})";
        default: return body.substr(0, body.empty() ? 0 : random() % body.size());
    }
}

}  // namespace

const char* HostileAnswers::name(Mutation mutation) {
    static const char* names[] = {"null",           "wrong type",  "missing key", "extra key",
                                  "empty string",   "huge string", "deep nesting", "array for object",
                                  "truncated body", "invalid UTF-8", "huge ids"};
    // Indexed by the enum's value, so the table must follow the order of Mutation.
    return names[static_cast<int>(mutation)];
}

Answer HostileAnswers::mutate(const LoggedRequest& request, Answer answer) {
    std::uint64_t nth;
    {
        std::lock_guard lock(mutex_);
        // Counted per path before seeding, so the nth request to a path gets its own stream
        // whatever the order of requests to other paths.
        nth = requestsPerPath_[request.path]++;
    }
    std::seed_seq seq{std::uint64_t(seed_), std::uint64_t(seed_ >> 32), std::uint64_t(std::hash<std::string>{}(request.path)),
                      nth};
    std::mt19937_64 random(seq);
    // The mutation is drawn even when only_ overrides it, so the later draws that place the damage
    // come from the same point of the stream either way.
    auto mutation = static_cast<Mutation>(random() % static_cast<int>(Mutation::Count));
    {
        std::lock_guard lock(mutex_);
        if (only_) mutation = *only_;
    }
    // Pictures and pages get damage of their own kind: what costs a decoder
    // or a layout far more than its bytes.
    const char* kind = nullptr;
    // Empty images and pages are not swapped; they go to the branches below like any other body.
    if (answer.contentType.rfind("image/", 0) == 0 && !answer.body.empty()) {
        answer.body = hostilepictures::pick(answer.body, random);
        kind = "hostile picture";
    } else if (answer.contentType.rfind("text/html", 0) == 0 && !answer.body.empty()) {
        answer.body = hostilepages::pick(answer.body, random);
        kind = "hostile page";
    } else if (scope_ == Scope::PagesAndPictures) {
        return answer;
    } else {
        // Parsed without exceptions; a body that fails to parse comes back discarded and goes to
        // mutateBytes.
        auto parsed = nlohmann::json::parse(answer.body, nullptr, /*allow_exceptions=*/false);
        if (!parsed.is_discarded() && !answer.body.empty())
            answer.body = mutateJson(std::move(parsed), mutation, random);
        else
            answer.body = mutateBytes(std::move(answer.body), mutation, random);
        kind = name(mutation);
    }
    // The tally is keyed by kind: the mutation's name for JSON and bytes, or a fixed label for
    // pictures and pages.
    std::lock_guard lock(mutex_);
    ++tally_[kind];
    return answer;
}

void HostileAnswers::only(Mutation mutation) {
    std::lock_guard lock(mutex_);
    only_ = mutation;
}

std::map<std::string, std::size_t> HostileAnswers::tally() const {
    std::lock_guard lock(mutex_);
    return tally_;
}

}  // namespace standin
