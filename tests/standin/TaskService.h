#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "standin/Answer.h"
#include "standin/LoggedRequest.h"

namespace standin {

class AccountRegistry;
class StandinServer;

// The tasks of the web API and the upload service for task recordings. The
// signed-in user's token comes in the query as "token" and his id as form
// field "uid"; both must name an account of the server's account registry,
// else the answer is status 0 "not login", as the real service does. Tasks are listed newest
// first, answers newest first, pageSize at a time after the entry whose id is
// max_id ("0": from the newest).
//
//   POST apptest/v2.php/sns/ask/get?token&max_id&type(all|personal)&obj_uid   uid
//   POST apptest/v2.php/sns/ask/get_one_ask?token&aid                         uid
//        {status 1, data [{ask, user}]} as listed; refusal for an unknown aid
//   POST apptest/v2.php/sns/ask/close?token&aid                               uid (the asker only)
//   POST apptest/v2.php/sns/ask/add_ask?token&duration&type&recordid          uid, text -> data.aid
//        (type 1 with recordid "0"; types 2 and 3 with a record this user uploaded)
//   POST apptest/v2.php/sns/ask/update_status?token&aid&adopt_id              uid (the asker only)
//   GET  apptest/v2.php/sns/ask/get_ask_news                                  bare array of examples
//   POST apptest/v2.php/sns/askanswer/get_answer?token&aid&max_id             uid
//   POST apptest/v2.php/sns/askanswer/add_answer?token&aid&pid&puid           uid, text
//   POST ask_upload/upload?token    uid, part "record_data": 4-byte little-endian length + frame, repeated
//        -> data.rid; the stored bytes are served at ask_upload/record/<rid>.spx
class TaskService {
public:
    static constexpr const char* kGetPath = "/apptest/v2.php/sns/ask/get";
    static constexpr const char* kGetOnePath = "/apptest/v2.php/sns/ask/get_one_ask";
    static constexpr const char* kClosePath = "/apptest/v2.php/sns/ask/close";
    static constexpr const char* kAddAskPath = "/apptest/v2.php/sns/ask/add_ask";
    static constexpr const char* kUpdateStatusPath = "/apptest/v2.php/sns/ask/update_status";
    static constexpr const char* kAskNewsPath = "/apptest/v2.php/sns/ask/get_ask_news";
    static constexpr const char* kGetAnswerPath = "/apptest/v2.php/sns/askanswer/get_answer";
    static constexpr const char* kAddAnswerPath = "/apptest/v2.php/sns/askanswer/add_answer";
    static constexpr const char* kUploadPath = "/ask_upload/upload";
    static constexpr const char* kRecordPrefix = "/ask_upload/record/";

    struct User {
        std::string uid;
        std::string token;
        std::string nickname;
        std::string iconUrl;
    };
    struct Record {
        std::string rid;
        std::string uid;
        std::string bytes;       // the uploaded stream, as received
        std::size_t frames = 0;  // length-prefixed records in it
    };

    explicit TaskService(StandinServer& server);

    void addUser(const User& user);
    // A task as the service keeps it, dated long before the test; returns its
    // id. Newest first: a later one lists before. One the client sends is
    // dated by the service's clock.
    std::string addTask(const std::string& uid, int type, const std::string& text, int duration = 0,
                        const std::string& recordID = "0", const std::string& playUrl = "");
    // An answer (a reply when pid is not "0"); returns its id.
    std::string addAnswer(const std::string& aid, const std::string& uid, const std::string& text,
                          const std::string& pid = "0");
    // A recording as if uid had uploaded it (a length-prefixed Speex stream); returns its id.
    std::string addRecord(const std::string& uid, std::string bytes);
    // The asker adopted the answer: the task is solved.
    void adopt(const std::string& aid, const std::string& answerID);
    void setPageSize(std::size_t size);
    void setSamples(const nlohmann::json& samples);  // the bare array of examples

    // What the service holds now: the task as listed ({"ask","user"}), or null.
    nlohmann::json task(const std::string& aid) const;
    std::vector<std::string> taskIDs() const;  // newest first
    std::vector<nlohmann::json> answers(const std::string& aid) const;
    std::vector<Record> records() const;

private:
    std::optional<User> signedIn(const LoggedRequest& request) const;  // mutex_ held
    std::optional<User> known(const std::string& uid) const;           // mutex_ held; added or in the registry
    nlohmann::json listed(const nlohmann::json& ask) const;           // mutex_ held
    Answer list(const LoggedRequest& request);
    Answer getOne(const LoggedRequest& request) const;
    Answer close(const LoggedRequest& request);
    Answer addAsk(const LoggedRequest& request);
    Answer updateStatus(const LoggedRequest& request);
    Answer getAnswers(const LoggedRequest& request);
    Answer addAnswerRoute(const LoggedRequest& request);
    Answer upload(const LoggedRequest& request);
    Answer record(const LoggedRequest& request) const;
    std::string addTaskLocked(const std::string& uid, int type, const std::string& text, int duration,
                              const std::string& recordID, const std::string& playUrl, long long postedAt);
    std::string addAnswerLocked(const std::string& aid, const std::string& uid, const std::string& text,
                                const std::string& pid);

    StandinServer& server_;
    AccountRegistry& registry_;
    mutable std::mutex mutex_;
    std::map<std::string, User> users_;     // by uid
    std::vector<nlohmann::json> asks_;      // the "ask" objects, newest first
    std::map<std::string, std::vector<nlohmann::json>> answers_;  // by aid, newest first
    std::map<std::string, Record> records_;
    nlohmann::json samples_ = nlohmann::json::array();
    std::size_t pageSize_ = 20;
    long long nextID_ = 100;
};

}  // namespace standin
