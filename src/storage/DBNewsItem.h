#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "platform/foundation/Object.h"

class DatabaseQueue;

// One service message or reply to the user's feedback (table "vlnews"),
// with the statements of that table.
struct DBNewsItem : platform::Object {
    static constexpr const char* kTypeSystemMessage = "system_message";
    static constexpr const char* kTypeFeedbackReply = "feedback_reply";

    std::string sortkey;
    std::string type;
    std::string title;
    std::string desc;
    bool read = false;
    bool del = false;
    std::string sysType;
    std::string sysContent;
    std::string sysTime;
    std::string fbAsk;
    std::string fbAskTime;
    std::string fbReply;
    std::string fbReplyTime;
    bool checked = false;  // never stored

    static void createTable(SQLite::Database& db);
    // A sortkey already stored is refused; the stored row and its marks stay.
    static bool addSystemMessage(const std::string& sortkey, const std::string& title, const std::string& description,
                                 const std::string& sysType, const std::string& sysContents,
                                 const std::string& sysTime, DatabaseQueue& queue);
    static bool addFeedbackReply(const std::string& sortkey, const std::string& title, const std::string& description,
                                 const std::string& ask, const std::string& asktime, const std::string& reply,
                                 const std::string& replytime, DatabaseQueue& queue);
    static std::optional<std::string> getLatestSortkey(const std::string& type, DatabaseQueue& queue);
    static bool hasUnreadNews(DatabaseQueue& queue);
    // Rows not deleted, greatest sortkey first; rows of other types are skipped.
    static std::vector<std::shared_ptr<DBNewsItem>> getAllVLNews(DatabaseQueue& queue);
    static bool markNewsRead(const std::string& sortkey, DatabaseQueue& queue);
    static bool markNewsDelete(const std::string& sortkey, DatabaseQueue& queue);
    // The same for several messages inside a block of the queue (one user
    // action's); false when one was refused (the caller rolls back).
    static bool markNewsDelete(const std::vector<std::string>& sortkeys, SQLite::Database& db);
};
