/*
 * Shows the users a given user follows. The analytics page and the user-info observer start in
 * viewDidAppear. The request is cancelled both when disappearing begins and when it ends; after
 * that, the page ends and observing stops.
 */
#include "account/FocusViewController.h"

#include "common/AnalyticsUtils.h"

void FocusViewController::viewDidAppear(bool animated) {
    FollowListViewController::viewDidAppear(animated);
    AnalyticsUtils::beginPage(kPageName);
    startObserving();
}

void FocusViewController::viewWillDisappear(bool animated) {
    FollowListViewController::viewWillDisappear(animated);
    cancelRequest();
}

void FocusViewController::viewDidDisappear(bool animated) {
    FollowListViewController::viewDidDisappear(animated);
    cancelRequest();
    AnalyticsUtils::endPage(kPageName);
    stopObserving();
}
