/*
 * Specializes the follow list for a user's followers. It supplies a localized title, reads items
 * with nulls blanked, and sets "3" as the relation after an unfollow. After the first load it
 * marks follow notices read on a background queue. The analytics page and the user-info observer
 * both begin in viewWillAppear and end in viewDidDisappear.
 */
#include "account/FansListViewController.h"

#include "account/AccountScreenSupport.h"
#include "account/DBNoticeTable.h"
#include "services/UserManager.h"
#include "common/AnalyticsUtils.h"
#include "common/NullReplacement.h"
#include "platform/dispatch/DispatchQueue.h"
#include "storage/SocialDatabase.h"

namespace {
// The noticetype that markNoticeRead limits itself to for this list.
constexpr int kFollowNoticeType = 3;
}

std::string FansListViewController::listTitle() const { return accountscreens::localized("label_follower"); }

FollowListAnswer::ItemReader FansListViewController::itemReader() const { return &arrayByReplacingNullsWithBlanks; }

void FansListViewController::afterFirstLoad() {
    // Opening the list is how the user sees new followers: their notices
    // stop counting as unread.
    auto user = UserManager::currentUser();
    if (!user || !user->socialDatabase()) return;
    auto database = user->socialDatabase();
    // Runs on the global queue so the UPDATE never holds the screen; its result is ignored.
    platform::DispatchQueue::global()->async(
        [database] { DBNoticeTable::markNoticeRead(*database->queue(), kFollowNoticeType); });
}

void FansListViewController::viewWillAppear(bool animated) {
    FollowListViewController::viewWillAppear(animated);
    AnalyticsUtils::beginPage(kPageName);
    startObserving();
}

void FansListViewController::viewDidDisappear(bool animated) {
    FollowListViewController::viewDidDisappear(animated);
    AnalyticsUtils::endPage(kPageName);
    cancelRequest();
    stopObserving();
}
