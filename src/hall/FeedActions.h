#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hall/ShareContentDelegate.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "records/DBFeedItem.h"
#include "services/AppServices.h"

class ShareContentViewController;

// What a feed's collect, follow and repost controls send and show the same
// way on every screen that shows feeds (the hall, a user's shares, the feed
// page); each screen keeps how it reads the answers.
class FeedActions {
public:
    static constexpr const char* kCollectPath = "apptest/v1.php/sns/user/collect";
    static constexpr const char* kUncollectPath = "apptest/v1.php/sns/user/uncollect";
    static constexpr const char* kFollowPath = "apptest/v1.php/sns/user/follow";
    static constexpr const char* kUnfollowPath = "apptest/v1.php/sns/user/unfollow";

    static std::optional<SignedInUser> signedInUser();

    // Collects the feed, or uncollects it when it is collected now.
    static std::string collectUrl(const SignedInUser& user, const DBFeedItem& feed);
    // Follows the feed's user, or unfollows when `followed` (the state now).
    static std::string followUrl(const SignedInUser& user, bool followed);

    // The collect button of a feed that just got collected: the filled mark,
    // bouncing down from 1.5 times its size. keepsEnd: the animation stays
    // on the button when it ends.
    static void showCollected(platform::Button& button, bool keepsEnd);
    // The follow button's picture and the line that tells, for the state the
    // feed's user is in after the tap.
    static std::shared_ptr<platform::Image> followImage(bool followed);
    static std::string followText(bool followed, const std::string& userName);

    // The hall's composer reposting feed: its song, the chain's first feed
    // and the feed itself.
    static std::shared_ptr<ShareContentViewController> repostComposer(const DBFeedItem& feed);
    // The share pop-up's own-hall entry for a list's feed: the login while
    // nobody is signed in, else the composer (answering to delegate about
    // row) pushed.
    static void repostFromList(const std::shared_ptr<DBFeedItem>& feed, std::optional<platform::IndexPath> row,
                               std::weak_ptr<ShareContentDelegate> delegate, const std::function<void()>& goToLogin);

    // The row now showing the feed with the same id as `feed` in a list, or
    // nothing: answers and closing pages find their feed this way, since a
    // reload in between may have moved every row.
    static std::optional<std::size_t> rowOfFeed(const std::vector<std::shared_ptr<DBFeedItem>>& feeds,
                                                const DBFeedItem& feed);

    // screen->*toast(localised key) on the main queue's next turn while the
    // screen lives, as the share pop-up reports from inside its own flow.
    template <class Screen>
    static void toastLater(const std::shared_ptr<Screen>& screen, void (Screen::*toast)(const std::string&),
                           const char* key) {
        std::weak_ptr<Screen> weak = screen;
        platform::DispatchQueue::main()->async([weak, toast, key] {
            if (auto shown = weak.lock()) (shown.get()->*toast)(platform::Localization::shared().string(key));
        });
    }
};
