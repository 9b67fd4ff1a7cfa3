#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Timer.h"

struct DBNoticeItem;

class SocialDatabase;

// The notice poller: from launch to the end of the process it asks the
// service every 10 seconds for the ids of new notices of the signed-in user,
// stores them as pending rows and fetches their contents ten at a time,
// posting "update_notice" after each stored batch. Main thread only.
class NoticeManager : public std::enable_shared_from_this<NoticeManager> {
public:
    static constexpr const char* kUpdateNoticeNotification = "update_notice";
    static constexpr const char* kIdsPath = "apptest/v2.php/sns/notice/getid_class_1";
    static constexpr const char* kEntityPath = "apptest/v2.php/sns/notice/get_notice_entity";
    static constexpr double kInterval = 10.0;
    // Posted once the first id request for the signed-in user has ended
    // (answered, refused or failed) and what it listed has been fetched:
    // until then that user's notice list is still coming, not empty.
    static constexpr const char* kNoticesSettledNotification = "notices_settled";

    // The one poller of the process.
    static const std::shared_ptr<NoticeManager>& sharedInstance();

    // (Re)starts the repeating 10-second timer; the first tick comes 10 s later.
    void reqFetchNotice();
    // One id request; none while one for the same user is on its way.
    void fetchNotice();
    // One contents request, repeated while answers bring notices.
    void pullNotice();

    bool isPulling() const { return pulling_; }
    // Whether an id request is on its way or its ids are being stored: the
    // drain it leads to has not begun yet.
    bool isTakingIds() const { return !idRequestsOnTheirWay_.empty() || idsBeingStored_ > 0; }
    // Whether a first id request for this user has ended since the process started.
    bool hasSettled(const std::string& userID) const { return !userID.empty() && settledUserID_ == userID; }
    // Each test starts the process's poller afresh, as at a launch: what an
    // earlier test's rounds settled or left on their way counts no more.
    void resetForTesting();
    // Tests build their own poller; the program uses sharedInstance().
    NoticeManager() = default;
    ~NoticeManager();
    NoticeManager(const NoticeManager&) = delete;
    NoticeManager& operator=(const NoticeManager&) = delete;

private:
    // After an id answer's ids are kept: drains the pending rows, or settles.
    void drainAfterIds(const std::string& uid);
    void settle(const std::string& userID);
    // The drain is over: settles its user and the one whose round waited for it.
    void endDrain(const std::string& drainUserID);
    // The asked-for notices of a contents answer; none when it was not read.
    static std::vector<std::shared_ptr<DBNoticeItem>> pulledNotices(const std::string& bytes,
                                                                    const std::set<std::int64_t>& asked);

    std::shared_ptr<platform::Timer> timer_;
    bool pulling_ = false;
    std::string settledUserID_;
    // The user whose id round ended while a drain was on its way: the round
    // settles when that drain (or the one it goes on to) ends.
    std::string drainAwaitedBy_;
    // The users whose id request is on its way.
    std::set<std::string> idRequestsOnTheirWay_;
    // Id answers whose ids are in a transaction on the database's queue.
    int idsBeingStored_ = 0;
    // Moved on by resetForTesting, so answers to the rounds before it are dropped.
    std::uint64_t epoch_ = 0;
};
