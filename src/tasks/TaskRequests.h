#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/HttpUtils.h"
#include "services/AppServices.h"

// Addresses and forms of the task requests. Every query value is
// percent-encoded; the token travels in the query, the user id as form
// field "uid" (left out when nobody is signed in).
class TaskRequests {
public:
    TaskRequests() = delete;

    static constexpr const char* kAskGetPath = "apptest/v2.php/sns/ask/get";
    static constexpr const char* kAskClosePath = "apptest/v2.php/sns/ask/close";
    static constexpr const char* kAddAskPath = "apptest/v2.php/sns/ask/add_ask";
    static constexpr const char* kUpdateStatusPath = "apptest/v2.php/sns/ask/update_status";
    static constexpr const char* kAskNewsPath = "apptest/v2.php/sns/ask/get_ask_news";
    static constexpr const char* kGetAnswerPath = "apptest/v2.php/sns/askanswer/get_answer";
    static constexpr const char* kAddAnswerPath = "apptest/v2.php/sns/askanswer/add_answer";
    static constexpr const char* kUploadPath = "ask_upload/upload";
    static constexpr const char* kUploadServiceSetting = "service.upload";

    static std::string askGet(const std::optional<SignedInUser>& user, const std::string& maxID,
                              const std::string& type, const std::string& objUid);
    static std::string askClose(const std::optional<SignedInUser>& user, const std::string& aid);
    static std::string addAsk(const std::optional<SignedInUser>& user, long duration, int type,
                              const std::string& recordID);
    static std::string updateStatus(const std::optional<SignedInUser>& user, const std::string& aid,
                                    const std::string& adoptID);
    static std::string askNews();
    static std::string getAnswer(const std::optional<SignedInUser>& user, const std::string& aid,
                                 const std::string& maxID);
    static std::string addAnswer(const std::optional<SignedInUser>& user, const std::string& aid,
                                 const std::string& pid, const std::string& puid);
    // On the upload service's host.
    static std::string upload(const std::optional<SignedInUser>& user);

    // The decoded answer when it is a JSON object (top-level fragments
    // allowed) whose integer "status" is 1; nullopt otherwise.
    static std::optional<nlohmann::json> successAnswer(const std::string& bytes);

    // The form every request sends: uid, when somebody is signed in.
    static HttpUtils::Params form(const std::optional<SignedInUser>& user);
};
