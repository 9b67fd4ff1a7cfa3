#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "standin/Answer.h"
#include "standin/LoggedRequest.h"

namespace standin {

class AccountRegistry;
class StandinServer;

// The history and download-list mirror of the web API. A signed-in user's
// token comes in the query as "token", the user id as form field "uid"; both
// must name one account of the server's account registry. Pushed lists
// arrive in form field "data" as padded URL-safe Base64 of a JSON array;
// anything else is refused with status 0, as the real service does.
//
//   POST update?token&type        uid, data = [{"md5sum","timestamp"}...]   keeps each entry under a new id
//   POST get?token&type&max_id&count&obj_uid   uid                         entries of obj_uid (which must be
//        the caller) with id > max_id, oldest first, at most count (1..100)
//   POST delete?token&type        uid, data = ["md5sum"...]                 drops the caller's entries of those songs
//
// How get reads max_id is the service's; setPaging picks one of the ways a
// client must cope with (ids after max_id is the default).
class HistorySyncService {
public:
    enum class Paging {
        After,    // the entries with id > max_id, oldest first
        Before,   // max_id 0: the newest entries; else those with id < max_id; newest first
        Endless,  // every page full of new ids after max_id, as a list that never ends
    };
    void setPaging(Paging paging);

    static constexpr const char* kUpdatePath = "/apptest/v2.php/sns/history/update";
    static constexpr const char* kGetPath = "/apptest/v2.php/sns/history/get";
    static constexpr const char* kDeletePath = "/apptest/v2.php/sns/history/delete";

    struct Entry {
        long long id = 0;
        std::string md5sum;
        std::string title;
        std::string artist;
        std::string timestamp;
    };

    explicit HistorySyncService(StandinServer& server);

    void addUser(const std::string& uid, const std::string& token);  // admitted to the account registry
    // Song facts the service answers pulls with (title and artist are "" otherwise).
    void setSongInfo(const std::string& md5sum, const std::string& title, const std::string& artist);
    // An entry held for the user as if pushed from another device; returns its id.
    long long addEntry(const std::string& uid, const std::string& type, const std::string& md5sum,
                       const std::string& timestamp);
    std::vector<Entry> entries(const std::string& uid, const std::string& type) const;

    // Strict decoding of the "data" field: URL-safe alphabet, padding required.
    static std::optional<std::string> decodeUrlSafeBase64(const std::string& text);

private:
    using ListKey = std::pair<std::string, std::string>;  // uid, type

    // The signed-in caller's uid, or the refusal to answer with.
    std::optional<Answer> refuseCaller(const LoggedRequest& request, std::string& uid, std::string& type) const;
    static std::optional<nlohmann::json> decodeData(const LoggedRequest& request);
    Answer update(const LoggedRequest& request);
    Answer get(const LoggedRequest& request) const;
    Answer remove(const LoggedRequest& request);
    Entry makeEntry(const std::string& md5sum, const std::string& timestamp);  // mutex_ held

    AccountRegistry& registry_;  // tokens, shared by every service
    mutable std::mutex mutex_;
    std::map<std::string, std::pair<std::string, std::string>> songs_;  // md5sum -> title, artist
    std::map<ListKey, std::vector<Entry>> lists_;
    long long nextId_ = 1;
    Paging paging_ = Paging::After;
};

}  // namespace standin
