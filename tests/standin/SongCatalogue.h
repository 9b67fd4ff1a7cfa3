#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace standin {

// One song the stand-in's music paths know.
struct CatalogueSong {
    std::string md5sum;
    std::string name;
    std::string artist;
    std::string album;
    int comments = 0;
    int collects = 0;
    int shares = 0;
    long long storeTrackId = 0;  // 0: the public store does not sell it
};

// The songs behind text search, the artist's hot songs, the social counts and
// the store search. Shared by those services; safe to use from any thread.
class SongCatalogue {
public:
    void add(CatalogueSong song);  // replaces a song with the same md5sum
    void clear();
    std::vector<CatalogueSong> all() const;
    std::optional<CatalogueSong> find(const std::string& md5sum) const;

    // Songs whose title or artist holds the word (case-insensitive for ASCII), in catalogue order.
    std::vector<CatalogueSong> search(const std::string& word) const;
    // Songs of exactly this artist (case-insensitive for ASCII), in catalogue order.
    std::vector<CatalogueSong> byArtist(const std::string& artist) const;

    // The web API's song object: name, artist_name, album, md5sum, image (the md5sum again).
    static nlohmann::json songObject(const CatalogueSong& song);
    // Reads songs from objects with md5sum, name, artist (or artist_name), album and
    // optional comments, collects, shares, store_id; malformed entries are skipped.
    static std::vector<CatalogueSong> fromJson(const nlohmann::json& songs);

private:
    mutable std::mutex mutex_;
    std::vector<CatalogueSong> songs_;
};

}  // namespace standin
