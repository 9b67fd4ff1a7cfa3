#include "account/MsgManager.h"

#include <algorithm>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "account/DBMsgTable.h"
#include "account/LetterStoreSteps.h"
#include "services/UserManager.h"
#include "common/ApiAnswer.h"
#include "common/AppSettings.h"
#include "common/DictionaryAccessors.h"
#include "common/HttpUtils.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "storage/DatabaseQueue.h"
#include "storage/SocialDatabase.h"

namespace {

// The service dates letters in whole seconds and lists those after the
// timeline: a letter it kept in the second of the newest one held (written
// just after the poll that brought that one) would never come. Polls ask
// from the second before; the letters of that second come again and are
// stored once.
std::string secondBefore(const std::string& timeline) {
    const std::string whole = timeline.substr(0, timeline.find('.'));
    if (whole.empty() || whole.size() > 18 || whole.find_first_not_of("0123456789") != std::string::npos)
        return timeline;
    const long long seconds = std::stoll(whole);
    return seconds > 0 ? std::to_string(seconds - 1) : "0";
}

}  // namespace

const std::shared_ptr<MsgManager>& MsgManager::sharedInstance() {
    static std::once_flag once;
    static std::shared_ptr<MsgManager> instance;
    std::call_once(once, [] { instance = std::make_shared<MsgManager>(); });
    return instance;
}

MsgManager::~MsgManager() {
    if (timer_) timer_->invalidate();
}

void MsgManager::resetForTesting() {
    if (timer_) timer_->invalidate();
    timer_.reset();
    appForegroundCount_ = 0;
    uiForegroundCount_ = 0;
    isPullingMsg_ = false;
    pollsBegun_ = 0;
    pollWaiters_.clear();
    lastCautiousPoll_.reset();
    serviceClock_.reset();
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

void MsgManager::userSignedIn() {
    // Letters are asked for only while a screen that counts for them is on
    // view (the message centre that offered the sign-in is one); otherwise
    // the next such screen starts the polls.
    if (appForegroundCount_ > 0 || uiForegroundCount_ > 0) reqRefreshMsg(0);
}

void MsgManager::beginPullMsg() {
    isPullingMsg_ = true;
    ++pollsBegun_;
}

void MsgManager::afterNextPoll(std::function<void(bool read)> done) {
    pollWaiters_.push_back({pollsBegun_, std::move(done)});
    // Dropped while a poll runs: its end asks for the next at once.
    reqRefreshMsg(0);
}

void MsgManager::endPullMsg(bool storedLetters, bool read) {
    if (timer_) timer_->invalidate();
    timer_.reset();
    isPullingMsg_ = false;
    if (storedLetters) platform::NotificationCenter::defaultCenter().post(kUpdateMsgNotification);
    // A poll that began before a waiter came may not have seen its letter.
    std::vector<PollWaiter> due, later;
    for (auto& waiter : pollWaiters_) (waiter.after < pollsBegun_ ? due : later).push_back(std::move(waiter));
    pollWaiters_ = std::move(later);
    for (auto& waiter : due) waiter.done(read);
    reqRefreshMsg(pollWaiters_.empty() ? getNextDelay() : 0);
}

double MsgManager::cautiousLimit(double ours) const {
    return std::min(serviceClock_.value_or(ours), ours + kServiceClockLead);
}

double MsgManager::timelineLimit(double ours) {
    const auto now = platform::RunLoop::main().clock()->now();
    const bool clocksAgree = !serviceClock_ || *serviceClock_ <= ours + kServiceClockLead;
    const bool cautiousDue =
        !lastCautiousPoll_ || now - *lastCautiousPoll_ >= platform::seconds(kCautiousPollInterval);
    if (!clocksAgree && !cautiousDue) return *serviceClock_;
    lastCautiousPoll_ = now;
    return cautiousLimit(ours);
}

void MsgManager::refreshMsg() {
    auto user = UserManager::currentUser();
    if (!user) return;
    beginPullMsg();
    auto database = user->socialDatabase();
    const double ours = platform::RunLoop::main().clock()->secondsSince1970();
    std::string timeline =
        database ? secondBefore(DBMsgTable::getTimeLine(*database->queue(), timelineLimit(ours))) : "0";
    // A cautious poll may ask from "0" with letters stored; only an empty
    // table makes the answer the first pull, whose letters the service has
    // already shown as read.
    bool firstPull = !database || !DBMsgTable::hasLetters(*database->queue());
    std::weak_ptr<MsgManager> weak = weak_from_this();
    HttpUtils::doPostDated(
        AppSettings::webApiUrl(kListPath) + "?" +
            HttpUtils::queryString({{"token", user->token()}, {"timeline", timeline}}),
        {{"uid", user->userID()}},
        [weak, database, firstPull](const std::string& bytes, std::optional<double> answeredAt) {
            auto self = weak.lock();
            if (!self) return;
            if (answeredAt) self->serviceClock_ = answeredAt;
            auto answer = bytes.empty() ? nlohmann::json() : ApiAnswer::decode(bytes);
            const bool read = answer.is_object() && integerForKey(answer, "status") == 1;
            auto letters = database && read ? DBMsgTable::parseMsgJSON(answer, firstPull, database->userID())
                                            : std::vector<std::shared_ptr<DBMsgItem>>{};
            if (letters.empty()) {
                self->endPullMsg(false, read);
                return;
            }
            // A first poll may bring thousands of letters: they are stored
            // in steps on the database's queue, and the poll ends once they
            // are kept (a screen that reloads then reads them).
            LetterStoreSteps::store(database->queue(), std::move(letters), [weak, read](int stored, bool) {
                // The same letters come back after a cautious poll; only a
                // letter not stored before is news for the screens.
                if (auto self = weak.lock()) self->endPullMsg(stored > 0, read);
            });
        },
        [weak](const platform::Error&) {
            if (auto self = weak.lock()) self->endPullMsg(false, false);
        });
}
