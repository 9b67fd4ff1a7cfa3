#include "account/MsgManager.h"

#include <algorithm>
#include <mutex>

#include <nlohmann/json.hpp>

#include "account/DBMsgTable.h"
#include "services/UserManager.h"
#include "common/ApiAnswer.h"
#include "common/AppSettings.h"
#include "common/DictionaryAccessors.h"
#include "common/HttpUtils.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "storage/SocialDatabase.h"

const std::shared_ptr<MsgManager>& MsgManager::sharedInstance() {
    static std::once_flag once;
    static std::shared_ptr<MsgManager> instance;
    std::call_once(once, [] { instance = std::make_shared<MsgManager>(); });
    return instance;
}

MsgManager::~MsgManager() {
    if (timer_) timer_->invalidate();
}

void MsgManager::APPCountIncrement() {
    if (appForegroundCount_++ == 0) reqRefreshMsg(0);
}

void MsgManager::APPCountDecrement() { --appForegroundCount_; }

void MsgManager::UICountIncrement() {
    if (uiForegroundCount_++ == 0) reqRefreshMsg(0);
}

void MsgManager::UICountDecrement() { --uiForegroundCount_; }

int MsgManager::getNextDelay() const { return uiForegroundCount_ > 0 ? kMessageScreenDelay : kOtherDelay; }

bool MsgManager::hasPendingPoll() const { return timer_ && timer_->isValid(); }

void MsgManager::reqRefreshMsg(int seconds) {
    if (isPullingMsg_) return;
    if (timer_) timer_->invalidate();
    std::weak_ptr<MsgManager> weak = weak_from_this();
    timer_ = platform::Timer::scheduled(seconds < 0 ? 0 : seconds, /*repeats=*/false,
                                        [weak](const std::shared_ptr<platform::Timer>&) {
                                            if (auto self = weak.lock()) self->refreshMsg();
                                        });
}

void MsgManager::beginPullMsg() { isPullingMsg_ = true; }

void MsgManager::endPullMsg(bool hadLetters) {
    if (timer_) timer_->invalidate();
    timer_.reset();
    isPullingMsg_ = false;
    if (hadLetters) platform::NotificationCenter::defaultCenter().post(kUpdateMsgNotification);
    reqRefreshMsg(getNextDelay());
}

double MsgManager::timelineLimit() const {
    const double ours = platform::RunLoop::main().clock()->secondsSince1970();
    return std::min(serviceClock_.value_or(ours), ours + kServiceClockLead);
}

void MsgManager::refreshMsg() {
    auto user = UserManager::currentUser();
    if (!user) return;
    beginPullMsg();
    auto database = user->socialDatabase();
    std::string timeline = database ? DBMsgTable::getTimeLine(*database->queue(), timelineLimit()) : "0";
    bool firstPull = timeline == "0";
    std::weak_ptr<MsgManager> weak = weak_from_this();
    HttpUtils::doPostDated(
        AppSettings::webApiUrl(kListPath) + "?" +
            HttpUtils::queryString({{"token", user->token()}, {"timeline", timeline}}),
        {{"uid", user->userID()}},
        [weak, database, firstPull](const std::string& bytes, std::optional<double> answeredAt) {
            auto self = weak.lock();
            if (!self) return;
            if (answeredAt) self->serviceClock_ = answeredAt;
            bool stored = false;
            auto answer = bytes.empty() ? nlohmann::json() : ApiAnswer::decode(bytes);
            if (database && answer.is_object() && integerForKey(answer, "status") == 1) {
                auto letters = DBMsgTable::parseMsgJSON(answer, firstPull, database->userID());
                if (!letters.empty()) {
                    DBMsgTable::addMsgItem(letters, *database->queue());
                    stored = true;
                }
            }
            self->endPullMsg(stored);
        },
        [weak](const platform::Error&) {
            if (auto self = weak.lock()) self->endPullMsg(false);
        });
}
