#pragma once

#include <memory>

#include "platform/ui/Button.h"
#include "records/DBFeedItem.h"

class HallTableViewDelegate;

// The screen behind a feed list: every tap on a row's controls arrives here
// with the list, the row's feed and the tapped control (its tag is the row).
class FeedClickDelegate {
public:
    using Feed = std::shared_ptr<DBFeedItem>;
    using Sender = std::shared_ptr<platform::Button>;
    virtual ~FeedClickDelegate() = default;
    virtual void onUserPhotoClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) = 0;
    virtual void onTransPhotoClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) = 0;
    virtual void onVictorPhotoClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) = 0;
    virtual void onFeedCollectClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) = 0;
    virtual void onUserFollowClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) = 0;
    virtual void onFeedDeleteClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) = 0;
    virtual void onShareClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) = 0;
    virtual void onPlayClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) = 0;
    virtual void onArtworkClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) = 0;
    virtual void onCommentClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) = 0;
};
