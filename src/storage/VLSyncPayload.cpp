#include "storage/VLSyncPayload.h"

#include <algorithm>

#include "common/DictionaryAccessors.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/JsonLimits.h"

namespace {

// Service text may carry bytes that are not UTF-8; they must not stop the request.
std::string compact(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json parseObject(const std::string& bytes) {
    auto value = platform::parseUntrustedJson(bytes);
    return value.is_object() ? value : nlohmann::json();
}

bool statusIsOne(const nlohmann::json& root) {
    if (!root.is_object() || !root.contains("status")) return false;
    const auto& status = root["status"];
    return status.is_number_integer() && status.get<long long>() == 1;
}

// A text of the entry, cut at a character to longestBytes: a pulled row is
// stored, and read back at every opening of the history, so it keeps no
// more of a name than any other record does.
std::string text(const nlohmann::json& object, const char* key, std::size_t longestBytes = kLongestRecordName) {
    if (!object.contains(key)) return "";
    const auto& value = object[key];
    if (value.is_string()) {
        const auto& whole = value.get_ref<const std::string&>();
        return cutAtCharacter(whole.substr(0, longestBytes + 1), longestBytes);
    }
    if (value.is_number()) return value.dump();
    return "";
}

long long identifier(const nlohmann::json& object) {
    if (!object.contains("id")) return 0;
    const auto& value = object["id"];
    if (value.is_number_integer()) return value.get<long long>();
    if (value.is_string()) {
        const auto& digits = value.get_ref<const std::string&>();
        if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos)
            return 0;
        return std::stoll(digits);
    }
    return 0;
}

}  // namespace

std::string VLSyncPayload::encode(const nlohmann::json& value) {
    return platform::base64Encode(compact(value), /*urlSafe=*/true);
}

std::string VLSyncPayload::pushData(const std::vector<PushEntry>& entries) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& entry : entries) list.push_back({{"md5sum", entry.md5sum}, {"timestamp", entry.timestamp}});
    return encode(list);
}

std::string VLSyncPayload::deleteData(const std::vector<std::string>& md5sums) {
    return encode(nlohmann::json(md5sums));
}

bool VLSyncPayload::isAccepted(const std::string& bytes) { return statusIsOne(parseObject(bytes)); }

bool VLSyncPayload::isRefused(const std::string& bytes) {
    const auto root = parseObject(bytes);
    return root.is_object() && root.contains("status") && root["status"].is_number_integer() && !statusIsOne(root);
}

std::optional<VLSyncPayload::PulledPage> VLSyncPayload::pulledEntries(const std::string& bytes) {
    return readPulled(bytes, false);
}

std::optional<VLSyncPayload::PulledPage> VLSyncPayload::pulledHistoryEntries(const std::string& bytes) {
    return readPulled(bytes, true);
}

std::optional<VLSyncPayload::PulledPage> VLSyncPayload::readPulled(const std::string& bytes, bool needsTime) {
    auto root = parseObject(bytes);
    if (!statusIsOne(root)) return std::nullopt;
    PulledPage page;
    if (!root.contains("data") || !root["data"].is_array()) return page;
    page.listed = root["data"].size();
    for (const auto& item : root["data"]) {
        if (!item.is_object()) continue;
        PulledEntry entry;
        entry.id = identifier(item);
        nlohmann::json song = item.contains("songinfo") && item["songinfo"].is_object() ? item["songinfo"]
                                                                                         : nlohmann::json::object();
        entry.md5sum = text(song, "md5sum");
        entry.title = text(song, "title");
        entry.artist = text(song, "artist");
        entry.timestamp = text(song, "timestamp");
        // An id of 0 or less would read as "never sent" (or "pushed from here")
        // and be pushed back; a row without a song cannot be shown or played.
        if (entry.id <= 0 || !hasIdentifierForKey(song, "md5sum")) continue;
        // A history row without a time would list out of order, under a date
        // that never was.
        if (needsTime && !hasSecondsForKey(song, "timestamp")) continue;
        page.highestID = std::max(page.highestID, entry.id);
        page.entries.push_back(std::move(entry));
        // The service sends no more than was asked for; a longer list is
        // damage, and storing all of it would hold the thread that stores it.
        if (page.entries.size() == kMostPulled) break;
    }
    return page;
}
