#pragma once

#include <memory>
#include <string>
#include <vector>

#include "player/Track.h"
#include "records/DBFeedItem.h"

// How a feed list becomes playable: one track per feed, tagged with the
// list's source and the feed's id, so the list can find its playing row.
class FeedTracks {
public:
    static std::shared_ptr<Track> trackFromDBFeedItem(const DBFeedItem& feed, const std::string& source);
    static std::shared_ptr<TrackList> buildTrackList(const std::vector<std::shared_ptr<DBFeedItem>>& feeds, long index,
                                                     const std::string& source);
};
