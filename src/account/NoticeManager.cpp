#include "account/NoticeManager.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "account/DBNoticeTable.h"
#include "services/UserManager.h"
#include "common/ApiAnswer.h"
#include "common/AppSettings.h"
#include "common/DictionaryAccessors.h"
#include "common/HttpUtils.h"
#include "platform/foundation/NotificationCenter.h"
#include "records/JsonUtils.h"
#include "storage/DatabaseQueue.h"
#include "storage/SocialDatabase.h"

namespace {

// The ids of the id answer: numbers or numeric texts; anything else is skipped.
std::vector<std::int64_t> noticeIds(const nlohmann::json& data) {
    std::vector<std::int64_t> ids;
    for (const auto& value : data) {
        if (value.is_number_integer()) {
            ids.push_back(value.get<std::int64_t>());
        } else if (value.is_number()) {
            // A number past the 64-bit range is no id (and cannot be converted).
            const double number = value.get<double>();
            if (number > -9.2e18 && number < 9.2e18) ids.push_back(static_cast<std::int64_t>(number));
        } else if (value.is_string()) {
            const auto& text = value.get_ref<const std::string&>();
            try {
                std::size_t used = 0;
                auto id = std::stoll(text, &used);
                if (used == text.size()) ids.push_back(id);
            } catch (const std::exception&) {
            }
        }
    }
    return ids;
}

// The ids of one contents request, from the comma-separated text it sends.
std::set<std::int64_t> askedIds(const std::string& joined) {
    std::set<std::int64_t> ids;
    std::size_t start = 0;
    while (start <= joined.size()) {
        auto end = std::min(joined.find(',', start), joined.size());
        try {
            ids.insert(std::stoll(joined.substr(start, end - start)));
        } catch (const std::exception&) {
        }
        start = end + 1;
    }
    return ids;
}

std::string urlWithQuery(const char* path, const HttpUtils::Params& query) {
    return AppSettings::webApiUrl(path) + "?" + HttpUtils::queryString(query);
}

}  // namespace

const std::shared_ptr<NoticeManager>& NoticeManager::sharedInstance() {
    static std::once_flag once;
    static std::shared_ptr<NoticeManager> instance;
    std::call_once(once, [] { instance = std::make_shared<NoticeManager>(); });
    return instance;
}

NoticeManager::~NoticeManager() {
    if (timer_) timer_->invalidate();
}

void NoticeManager::reqFetchNotice() {
    if (timer_) timer_->invalidate();
    std::weak_ptr<NoticeManager> weak = weak_from_this();
    timer_ = platform::Timer::scheduled(kInterval, /*repeats=*/true, [weak](const std::shared_ptr<platform::Timer>&) {
        if (auto self = weak.lock()) self->fetchNotice();
    });
}

void NoticeManager::fetchNotice() {
    auto user = UserManager::currentUser();
    if (!user) return;
    std::weak_ptr<NoticeManager> weak = weak_from_this();
    const std::string uid = user->userID();
    // One id request per user at a time: a sign-in made during a tick's
    // request, or a tick during a slow answer, has that answer to come.
    if (!idRequestsOnTheirWay_.insert(uid).second) return;
    HttpUtils::doPost(
        urlWithQuery(kIdsPath, {{"token", user->token()}}), {{"uid", uid}},
        [weak, user, uid, epoch = epoch_](const std::string& bytes) {
            auto self = weak.lock();
            if (!self || self->epoch_ != epoch) return;
            self->idRequestsOnTheirWay_.erase(uid);
            auto answer = bytes.empty() ? nlohmann::json() : ApiAnswer::decode(bytes);
            if (!answer.is_object() || integerForKey(answer, "status") != 1) {
                self->settle(uid);
                return;
            }
            auto data = answer.find("data");
            auto ids = data != answer.end() && data->is_array() ? noticeIds(*data) : std::vector<std::int64_t>{};
            auto database = user->socialDatabase();
            if (ids.empty() || !database) {
                self->drainAfterIds(uid);
                return;
            }
            // Many ids are one transaction on the database's queue; the
            // drain reads them once they are kept.
            ++self->idsBeingStored_;
            DatabaseQueue::inTransactionAsync(
                database->queue(),
                [ids = std::move(ids)](SQLite::Database& db, bool&) { DBNoticeTable::addNoticeID(ids, db); },
                [weak, uid, epoch](bool) {
                    if (auto self = weak.lock(); self && self->epoch_ == epoch) {
                        --self->idsBeingStored_;
                        self->drainAfterIds(uid);
                    }
                });
        },
        [weak, uid, epoch = epoch_](const platform::Error&) {
            if (auto self = weak.lock(); self && self->epoch_ == epoch) {
                self->idRequestsOnTheirWay_.erase(uid);
                self->settle(uid);
            }
        });
}

void NoticeManager::drainAfterIds(const std::string& uid) {
    pullNotice();
    // A drain on its way (this user's, or one begun for the user signed in
    // before) settles this round when it ends.
    if (pulling_)
        drainAwaitedBy_ = uid;
    else
        settle(uid);
}

void NoticeManager::resetForTesting() {
    if (timer_) timer_->invalidate();
    timer_.reset();
    ++epoch_;
    pulling_ = false;
    idRequestsOnTheirWay_.clear();
    idsBeingStored_ = 0;
    settledUserID_.clear();
    drainAwaitedBy_.clear();
}

void NoticeManager::settle(const std::string& userID) {
    // Only the first end for a user is news; a user signed out meanwhile is none.
    auto user = UserManager::currentUser();
    if (!user || user->userID() != userID || settledUserID_ == userID) return;
    settledUserID_ = userID;
    platform::NotificationCenter::defaultCenter().post(kNoticesSettledNotification);
}

void NoticeManager::pullNotice() {
    if (pulling_) return;
    pulling_ = true;
    auto user = UserManager::currentUser();
    auto database = user ? user->socialDatabase() : nullptr;
    auto ids = database ? DBNoticeTable::getTop10PenddingNoticeIDs(*database->queue()) : std::nullopt;
    if (!ids) {
        pulling_ = false;
        return;
    }
    std::weak_ptr<NoticeManager> weak = weak_from_this();
    const std::string uid = user->userID();
    HttpUtils::doPost(
        urlWithQuery(kEntityPath, {{"token", user->token()}, {"ids", *ids}}), {{"uid", uid}},
        [weak, database, uid, asked = askedIds(*ids), epoch = epoch_](const std::string& bytes) {
            auto self = weak.lock();
            if (!self || self->epoch_ != epoch) return;
            auto notices = pulledNotices(bytes, asked);
            if (notices.empty()) {
                self->pulling_ = false;
                self->endDrain(uid);
                return;
            }
            // The answer's rows are one transaction on the database's queue;
            // the pull stays on its way until they are kept.
            auto filled = std::make_shared<int>(0);
            DatabaseQueue::inTransactionAsync(
                database->queue(),
                [notices = std::move(notices), filled](SQLite::Database& db, bool&) {
                    *filled = DBNoticeTable::markNoticePulled(notices, db);
                },
                [weak, uid, epoch, filled](bool committed) {
                    auto self = weak.lock();
                    if (!self || self->epoch_ != epoch) return;
                    self->pulling_ = false;
                    // A write that stored nothing (full disk, read-only or
                    // locked file) leaves the same rows pending: asking again
                    // would loop.
                    if (!committed || *filled == 0) {
                        self->endDrain(uid);
                        return;
                    }
                    platform::NotificationCenter::defaultCenter().post(kUpdateNoticeNotification);
                    self->pullNotice();
                    if (!self->pulling_) self->endDrain(uid);
                });
        },
        [weak, uid, epoch = epoch_](const platform::Error&) {
            if (auto self = weak.lock(); self && self->epoch_ == epoch) {
                self->pulling_ = false;
                self->endDrain(uid);
            }
        });
}

void NoticeManager::endDrain(const std::string& drainUserID) {
    settle(drainUserID);
    settle(std::exchange(drainAwaitedBy_, std::string()));
}

std::vector<std::shared_ptr<DBNoticeItem>> NoticeManager::pulledNotices(const std::string& bytes,
                                                                         const std::set<std::int64_t>& asked) {
    if (bytes.empty()) return {};
    auto answer = ApiAnswer::decode(bytes);
    if (!answer.is_object() || integerForKey(answer, "status") != 1) return {};
    auto data = answer.find("data");
    if (data == answer.end() || !data->is_array()) return {};
    // Only notices that were asked for settle a pending row; an answer
    // that settles none must end the drain, or it would ask again at once
    // for ever.
    auto notices = JsonUtils::parseNoticeArrayFromArray(*data);
    std::erase_if(notices, [&asked](const auto& notice) { return !asked.contains(notice->noticeID); });
    return notices;
}
