/*
 * Turns feeds into player tracks, each built from the feed's music title, artist and music id plus
 * the given source and feed id, and gathers them into a list.
 */
#include "hall/FeedTracks.h"

std::shared_ptr<Track> FeedTracks::trackFromDBFeedItem(const DBFeedItem& feed, const std::string& source) {
    return Track::create(feed.musicTitle, feed.musicArtist, feed.musicID, std::nullopt, std::nullopt, 0, source,
                         feed.feedID, true);
}

std::shared_ptr<TrackList> FeedTracks::buildTrackList(const std::vector<std::shared_ptr<DBFeedItem>>& feeds,
                                                      long index, const std::string& source) {
    std::vector<std::shared_ptr<Track>> tracks;
    // Null feeds get no track.
    for (const auto& feed : feeds)
        if (feed) tracks.push_back(trackFromDBFeedItem(*feed, source));
    auto list = std::make_shared<TrackList>();
    list->setTracks(std::move(tracks));
    list->setTrackIndex(index);
    return list;
}
