/*
 * Keeps the songs in one vector in insertion order, guarded by a mutex, with md5sum as the key
 * that add uses to replace an entry in place. Every reader takes the lock and returns copies.
 * Search and artist lookup compare lower-cased copies of the texts, and fromJson builds songs from
 * a JSON array, skipping entries it cannot use.
 */
#include "standin/SongCatalogue.h"

#include <algorithm>
#include <cctype>

namespace standin {

namespace {

std::string folded(const std::string& text) {
    std::string out = text;
    // Each char goes through unsigned char so bytes above 127 are valid input to std::tolower.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

std::string textOf(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    // A missing key or a non-string value gives an empty string, which fromJson treats as absent.
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

int countOf(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    // Missing, non-integer or negative values all count as 0; a count of -3 reads as 0.
    return found != object.end() && found->is_number_integer() ? std::max(0, found->get<int>()) : 0;
}

}  // namespace

void SongCatalogue::add(CatalogueSong song) {
    std::lock_guard guard(mutex_);
    // A song with a known md5sum overwrites the old entry at its old position, so catalogue order
    // stays that of first insertion.
    for (auto& existing : songs_)
        if (existing.md5sum == song.md5sum) {
            existing = std::move(song);
            return;
        }
    songs_.push_back(std::move(song));
}

void SongCatalogue::clear() {
    std::lock_guard guard(mutex_);
    songs_.clear();
}

std::vector<CatalogueSong> SongCatalogue::all() const {
    std::lock_guard guard(mutex_);
    return songs_;
}

std::optional<CatalogueSong> SongCatalogue::find(const std::string& md5sum) const {
    std::lock_guard guard(mutex_);
    for (const auto& song : songs_)
        if (song.md5sum == md5sum) return song;
    return std::nullopt;
}

std::vector<CatalogueSong> SongCatalogue::search(const std::string& word) const {
    std::vector<CatalogueSong> found;
    const std::string wanted = folded(word);
    // An empty word would be found in every text, so it matches nothing instead.
    if (wanted.empty()) return found;
    std::lock_guard guard(mutex_);
    // The word "BEAT" folds to "beat" and finds a song named "Heartbeat".
    for (const auto& song : songs_)
        if (folded(song.name).find(wanted) != std::string::npos || folded(song.artist).find(wanted) != std::string::npos)
            found.push_back(song);
    return found;
}

std::vector<CatalogueSong> SongCatalogue::byArtist(const std::string& artist) const {
    std::vector<CatalogueSong> found;
    const std::string wanted = folded(artist);
    if (wanted.empty()) return found;
    std::lock_guard guard(mutex_);
    // Whole-text equality after folding: "Ann" matches "ANN" but not "Ann Lee".
    for (const auto& song : songs_)
        if (folded(song.artist) == wanted) found.push_back(song);
    return found;
}

nlohmann::json SongCatalogue::songObject(const CatalogueSong& song) {
    return {{"name", song.name},
            {"artist_name", song.artist},
            {"album", song.album},
            {"md5sum", song.md5sum},
            {"image", song.md5sum}};
}

std::vector<CatalogueSong> SongCatalogue::fromJson(const nlohmann::json& songs) {
    std::vector<CatalogueSong> out;
    if (!songs.is_array()) return out;
    for (const auto& entry : songs) {
        if (!entry.is_object()) continue;
        CatalogueSong song;
        song.md5sum = textOf(entry, "md5sum");
        song.name = textOf(entry, "name");
        // A present artist key wins even when it is not a string, leaving the artist empty rather
        // than falling back to artist_name.
        song.artist = entry.contains("artist") ? textOf(entry, "artist") : textOf(entry, "artist_name");
        song.album = textOf(entry, "album");
        // Entries without md5sum or name are dropped; an empty artist or album is kept.
        if (song.md5sum.empty() || song.name.empty()) continue;
        song.comments = countOf(entry, "comments");
        song.collects = countOf(entry, "collects");
        song.shares = countOf(entry, "shares");
        auto store = entry.find("store_id");
        // A non-integer store_id leaves storeTrackId at 0.
        if (store != entry.end() && store->is_number_integer()) song.storeTrackId = store->get<long long>();
        out.push_back(std::move(song));
    }
    return out;
}

}  // namespace standin
