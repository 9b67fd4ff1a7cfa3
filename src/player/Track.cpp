/*
 * Builds, compares and stores Track values. create fills a track from the given texts and, when no
 * url is given, points it at a downloaded copy if that file exists on disk. isEqual compares only
 * md5sum, source and fid, and each must be present on both sides. archive and unarchive map the
 * fields to and from a JSON object by fixed keys: only present texts are written, and only values
 * of the expected JSON type are read back.
 */
#include "player/Track.h"

#include <filesystem>
#include <system_error>

#include "player/AudioAddress.h"
#include "storage/DownloadFileLocation.h"

namespace {

// True only when both texts are present and equal. Two absent texts are not equal, so a track
// without md5sum, source or fid matches no track.
bool presentAndEqual(const Track::Text& a, const Track::Text& b) { return a && b && *a == *b; }

Track::Text textAt(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    // A missing key and a key holding a non-string (a number, null) both read as absent, and
    // neither fails the rest of the restore.
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace

std::shared_ptr<Track> Track::create(Text title, Text artist, Text md5sum, Text url, Text artworkUrl, float offset,
                                     Text source, Text fid, bool enableCollect) {
    auto track = std::make_shared<Track>(Private{});
    track->title_ = std::move(title);
    track->artist_ = std::move(artist);
    track->md5sum_ = std::move(md5sum);
    track->artworkUrl_ = std::move(artworkUrl);
    track->offset_ = offset;
    track->source_ = std::move(source);
    track->fid_ = std::move(fid);
    track->enableCollect_ = enableCollect;
    if (url) {
        track->audioFileURL_ = std::move(url);
    } else {
        // A song downloaded earlier plays from its file whatever list opened it.
        auto path = DownloadFileLocation::pathForDownloadedFileWithTitle(track->title_, track->artist_);
        // The error_code overload keeps a filesystem failure from throwing; the failure only
        // leaves audioFileURL_ unset, as a missing file does.
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) track->audioFileURL_ = AudioAddress::fileURLWithPath(path);
    }
    return track;
}

bool Track::isEqual(const Track& other) const {
    if (!other.md5sum_) return false;
    return presentAndEqual(md5sum_, other.md5sum_) && presentAndEqual(source_, other.source_) &&
           presentAndEqual(fid_, other.fid_);
}

bool Track::equal(const std::shared_ptr<Track>& a, const std::shared_ptr<Track>& b) {
    return a && b && a->isEqual(*b);
}

Track::Text Track::audioFileURL() const { return audioFileURL_; }

void Track::setAudioFileURL(Text url) { audioFileURL_ = std::move(url); }

nlohmann::json Track::archive() const {
    nlohmann::json out = nlohmann::json::object();
    auto put = [&out](const char* key, const Text& value) {
        if (value) out[key] = *value;
    };
    put("title", title_);
    put("artist", artist_);
    put("md5sum", md5sum_);
    put("path", path_);
    put("artworkUrl", artworkUrl_);
    put("audioFileURL", audioFileURL_);
    // offset, type and collect are always written, even at their defaults, so a restored track
    // gets them back as stored.
    out["offset"] = offset_;
    out["type"] = type_;
    put("source", source_);
    put("fid", fid_);
    out["collect"] = enableCollect_;
    return out;
}

std::shared_ptr<Track> Track::unarchive(const nlohmann::json& archived) {
    // Anything but an object (an array, a string, null) restores no track. An object missing every
    // key still yields a track with default fields.
    if (!archived.is_object()) return nullptr;
    auto track = std::make_shared<Track>(Private{});
    track->title_ = textAt(archived, "title");
    track->artist_ = textAt(archived, "artist");
    track->md5sum_ = textAt(archived, "md5sum");
    track->path_ = textAt(archived, "path");
    track->artworkUrl_ = textAt(archived, "artworkUrl");
    track->audioFileURL_ = textAt(archived, "audioFileURL");
    track->source_ = textAt(archived, "source");
    track->fid_ = textAt(archived, "fid");
    // Any JSON number is taken for offset (an integer 1500 reads as 1500.0f). type must be an
    // integer and collect a boolean; otherwise the defaults 0 and true stay.
    if (auto v = archived.find("offset"); v != archived.end() && v->is_number()) track->offset_ = v->get<float>();
    if (auto v = archived.find("type"); v != archived.end() && v->is_number_integer()) track->type_ = v->get<int>();
    if (auto v = archived.find("collect"); v != archived.end() && v->is_boolean()) track->enableCollect_ = v->get<bool>();
    return track;
}
