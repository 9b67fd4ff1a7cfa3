#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Object.h"

// One playable song as the player and every list see it. Texts are optional
// because "absent" and "empty" mean different things here: a track whose
// feed id is absent equals no track, itself included.
class Track : public platform::Object {
public:
    using Text = std::optional<std::string>;

    // The only creator. Without a url, a downloaded copy of the song (found by
    // title and artist) is played when its file exists.
    static std::shared_ptr<Track> create(Text title, Text artist, Text md5sum, Text url, Text artworkUrl,
                                         float offset, Text source, Text fid, bool enableCollect);

    // Equal only when md5sum, source and fid are all present on both sides
    // and equal as texts.
    bool isEqual(const Track& other) const;
    static bool equal(const std::shared_ptr<Track>& a, const std::shared_ptr<Track>& b);

    const Text& title() const { return title_; }
    const Text& artist() const { return artist_; }
    const Text& path() const { return path_; }
    const Text& md5sum() const { return md5sum_; }
    const Text& artworkUrl() const { return artworkUrl_; }
    // What the streaming player plays; the player keeps a fetched stream
    // address here, so starting the same track again needs no new fetch.
    Text audioFileURL() const;
    void setAudioFileURL(Text url);
    int type() const { return type_; }
    float offset() const { return offset_; }  // milliseconds
    void setOffset(float offset) { offset_ = offset; }
    const Text& source() const { return source_; }
    const Text& fid() const { return fid_; }
    bool enableCollect() const { return enableCollect_; }
    // The song's album where the list that made the track knows it (a
    // recognition answer, a download, a song of the device); only the
    // desktop's media controls show it. Not part of equality or the archive.
    const Text& album() const { return album_; }
    void setAlbum(Text album) { album_ = std::move(album); }
    // The song's length in seconds where the answer that found it said so,
    // 0 when unknown: the song screen shows it before the stream is open.
    // Not part of equality or the archive; the stream's own length wins.
    double length() const { return length_; }
    void setLength(double seconds) { length_ = seconds > 0 ? seconds : 0; }

    // Keyed archive form. Restoring sets the fields as stored, without the
    // downloaded-copy rule.
    nlohmann::json archive() const;
    static std::shared_ptr<Track> unarchive(const nlohmann::json& archived);

    struct Private {};
    explicit Track(Private) {}

private:
    Text title_, artist_, path_, md5sum_, artworkUrl_, source_, fid_, album_;
    Text audioFileURL_;
    int type_ = 0;
    float offset_ = 0;
    double length_ = 0;
    bool enableCollect_ = true;
};

// The play list a list screen hands to the song screen: the tracks and the
// index of the one to start with.
class TrackList : public platform::Object {
public:
    const std::vector<std::shared_ptr<Track>>& tracks() const { return tracks_; }
    void setTracks(std::vector<std::shared_ptr<Track>> tracks) { tracks_ = std::move(tracks); }
    long trackIndex() const { return trackIndex_; }
    void setTrackIndex(long index) { trackIndex_ = index; }

private:
    std::vector<std::shared_ptr<Track>> tracks_;
    long trackIndex_ = 0;
};
