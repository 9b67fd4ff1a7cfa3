/*
 * Keeps per-user, per-type history lists of songs for three list types, and serves them through
 * update, get and delete routes. A caller sends the token in the query, the uid as a form field,
 * and the list type in the query. The update and delete routes also send a "data" form field
 * holding URL-safe Base64 of a JSON array. Entries take ids from one shared counter and are only
 * appended or erased, so each list stays in ascending id order, which the paging in get relies on.
 * The paging mode set by tests decides whether get reads forward, reads backward, or makes up an
 * unbounded run of entries.
 */
#include "standin/HistorySyncService.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "standin/AccountRegistry.h"
#include "standin/StandinServer.h"

namespace standin {

namespace {

const std::set<std::string> kTypes = {"active_search", "auto_search", "download"};
// The largest count that get accepts for one page.
constexpr long long kMaxCount = 100;

// Accepts an optional leading '-' and then only digits, up to 18 characters in all. Such text
// always fits in a long long, so stoll cannot throw. A bare "-" is rejected.
std::optional<long long> parseNumber(const std::optional<std::string>& text) {
    if (!text || text->empty() || text->size() > 18) return std::nullopt;
    size_t start = (*text)[0] == '-' ? 1 : 0;
    if (start == text->size()) return std::nullopt;
    for (size_t i = start; i < text->size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>((*text)[i]))) return std::nullopt;
    return std::stoll(*text);
}

// The URL-safe alphabet: '-' and '_' take the places of '+' and '/', which give -1 and so are
// rejected.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

}  // namespace

HistorySyncService::HistorySyncService(StandinServer& server) : registry_(server.accounts()) {
    server.route("POST", kUpdatePath, [this](const LoggedRequest& r) { return update(r); });
    server.route("POST", kGetPath, [this](const LoggedRequest& r) { return get(r); });
    server.route("POST", kDeletePath, [this](const LoggedRequest& r) { return remove(r); });
}

void HistorySyncService::setPaging(Paging paging) {
    std::lock_guard guard(mutex_);
    paging_ = paging;
}

void HistorySyncService::addUser(const std::string& uid, const std::string& token) { registry_.admit(uid, token); }

void HistorySyncService::setSongInfo(const std::string& md5sum, const std::string& title, const std::string& artist) {
    std::lock_guard guard(mutex_);
    songs_[md5sum] = {title, artist};
}

// Entries added here share the id counter with entries added through update.
long long HistorySyncService::addEntry(const std::string& uid, const std::string& type, const std::string& md5sum,
                                       const std::string& timestamp) {
    std::lock_guard guard(mutex_);
    auto entry = makeEntry(md5sum, timestamp);
    lists_[{uid, type}].push_back(entry);
    return entry.id;
}

std::vector<HistorySyncService::Entry> HistorySyncService::entries(const std::string& uid,
                                                                   const std::string& type) const {
    std::lock_guard guard(mutex_);
    auto found = lists_.find({uid, type});
    return found == lists_.end() ? std::vector<Entry>{} : found->second;
}

HistorySyncService::Entry HistorySyncService::makeEntry(const std::string& md5sum, const std::string& timestamp) {
    // A song with no setSongInfo record keeps an empty title and artist.
    Entry entry{nextId_++, md5sum, "", "", timestamp};
    if (auto song = songs_.find(md5sum); song != songs_.end()) {
        entry.title = song->second.first;
        entry.artist = song->second.second;
    }
    return entry;
}

std::optional<std::string> HistorySyncService::decodeUrlSafeBase64(const std::string& text) {
    // Up to two trailing '=' are stripped. A third '=' or one in the middle fails as an invalid
    // character. Each character adds 6 bits, and a byte is emitted once 8 bits are gathered. For
    // example, "QQ==" decodes as two 16s into a single byte, 65, with 4 zero bits left over.
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    size_t padding = 0;
    while (padding < 2 && text[text.size() - 1 - padding] == '=') ++padding;
    std::string out;
    unsigned long bits = 0;
    int bitCount = 0;
    for (size_t i = 0; i < text.size() - padding; ++i) {
        int value = base64Value(text[i]);
        if (value < 0) return std::nullopt;
        bits = (bits << 6) | unsigned(value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            out += static_cast<char>((bits >> bitCount) & 0xff);
        }
    }
    if (bits & ((1ul << bitCount) - 1)) return std::nullopt;  // stray bits: not canonical Base64
    return out;
}

std::optional<Answer> HistorySyncService::refuseCaller(const LoggedRequest& request, std::string& uid,
                                                       std::string& type) const {
    auto token = request.queryValue("token");
    auto formUid = request.formValue("uid");
    auto listType = request.queryValue("type");
    // Login is checked before the list type, so an unknown caller always gets "not login".
    if (!token || !formUid || !registry_.accepts(*formUid, *token)) return Answer::refusal("not login");
    if (!listType || !kTypes.count(*listType)) return Answer::refusal("bad type");
    uid = *formUid;
    type = *listType;
    return std::nullopt;
}

std::optional<nlohmann::json> HistorySyncService::decodeData(const LoggedRequest& request) {
    auto data = request.formValue("data");
    if (!data) return std::nullopt;
    auto bytes = decodeUrlSafeBase64(*data);
    if (!bytes) return std::nullopt;
    auto value = nlohmann::json::parse(*bytes, nullptr, false);
    // Malformed JSON becomes a discarded value here, so it is refused along with valid JSON that
    // is not an array.
    if (!value.is_array()) return std::nullopt;
    return value;
}

Answer HistorySyncService::update(const LoggedRequest& request) {
    std::string uid, type;
    if (auto refusal = refuseCaller(request, uid, type)) return *refusal;
    auto data = decodeData(request);
    if (!data) return Answer::refusal("bad data");
    // Every item is checked before the lock is taken and before anything is appended. One bad item
    // therefore leaves the list untouched.
    for (const auto& item : *data)
        if (!item.is_object() || !item.contains("md5sum") || !item["md5sum"].is_string() ||
            item["md5sum"].get<std::string>().empty() || !item.contains("timestamp") || !item["timestamp"].is_string())
            return Answer::refusal("bad data");
    std::lock_guard guard(mutex_);
    auto& list = lists_[{uid, type}];
    for (const auto& item : *data) list.push_back(makeEntry(item["md5sum"], item["timestamp"]));
    return Answer::success();
}

Answer HistorySyncService::get(const LoggedRequest& request) const {
    std::string uid, type;
    if (auto refusal = refuseCaller(request, uid, type)) return *refusal;
    auto maxId = parseNumber(request.queryValue("max_id"));
    auto count = parseNumber(request.queryValue("count"));
    auto objUid = request.queryValue("obj_uid");
    // max_id and count must both be numbers, count must be between 1 and kMaxCount, and callers
    // may read only their own list.
    if (!maxId || !count || *count < 1 || *count > kMaxCount || !objUid) return Answer::refusal("bad parameters");
    if (*objUid != uid) return Answer::refusal("not allowed");

    nlohmann::json data = nlohmann::json::array();
    auto add = [&](const Entry& entry) {
        data.push_back({{"id", entry.id},
                        {"songinfo",
                         {{"md5sum", entry.md5sum},
                          {"title", entry.title},
                          {"artist", entry.artist},
                          {"timestamp", entry.timestamp}}}});
    };
    std::lock_guard guard(mutex_);
    if (paging_ == Paging::Endless) {
        // Endless mode invents entries with ids following max(0, max_id), with no end. For
        // example, max_id 5 and count 3 gives ids 6, 7 and 8 with md5sum "endless-6" and so on.
        for (long long i = 1; i <= *count; ++i) {
            const long long id = std::max(0LL, *maxId) + i;
            add({id, "endless-" + std::to_string(id), "", "", std::to_string(1600000000 + id)});
        }
        return Answer::json({{"status", 1}, {"data", data}});
    }
    std::vector<Entry> list;
    if (auto found = lists_.find({uid, type}); found != lists_.end()) list = found->second;
    if (paging_ == Paging::Before) {
        // Before mode walks from the newest entry, skipping ids at or above max_id. A max_id of 0
        // or less starts at the newest. For example, ids 1 to 5 with max_id 4 and count 2 give 3
        // and 2.
        for (auto entry = list.rbegin(); entry != list.rend(); ++entry) {
            if (*maxId > 0 && entry->id >= *maxId) continue;
            if (static_cast<long long>(data.size()) == *count) break;
            add(*entry);
        }
        return Answer::json({{"status", 1}, {"data", data}});
    }
    // The remaining mode reads oldest first and returns ids above max_id. For example, ids 1 to 5
    // with max_id 2 and count 2 give 3 and 4.
    for (const auto& entry : list) {
        if (entry.id <= *maxId) continue;
        if (static_cast<long long>(data.size()) == *count) break;
        add(entry);
    }
    return Answer::json({{"status", 1}, {"data", data}});
}

Answer HistorySyncService::remove(const LoggedRequest& request) {
    std::string uid, type;
    if (auto refusal = refuseCaller(request, uid, type)) return *refusal;
    auto data = decodeData(request);
    if (!data) return Answer::refusal("bad data");
    // Every element must be a string md5sum. Duplicates collapse in the set.
    std::set<std::string> songs;
    for (const auto& item : *data) {
        if (!item.is_string()) return Answer::refusal("bad data");
        songs.insert(item.get<std::string>());
    }
    std::lock_guard guard(mutex_);
    auto& list = lists_[{uid, type}];
    // Removes every entry of any listed song from this list only. A list that did not exist is
    // created empty.
    std::erase_if(list, [&](const Entry& entry) { return songs.count(entry.md5sum) > 0; });
    return Answer::success();
}

}  // namespace standin
