#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "standin/Answer.h"
#include "standin/LoggedRequest.h"

namespace standin {

class StandinServer;
class SongCatalogue;

// Stand-ins for the public store's search service and the affiliate link
// service in front of it, answered from the song catalogue (songs with a
// store id are on sale).
//
//   GET store/search?term&entity=song&limit   {resultCount, results: [{trackId, trackName, artistName,
//        collectionName, trackViewUrl ...}]}; a song matches when every word of the term is in
//        "artist title"; trackViewUrl names the store's host (storeHost())
//   GET affiliate/.../Search.ashx?tsid&vendor=iTunes&type=Music&ArtistName&TrackName
//        302 to a click-counting hop on 127.0.0.1 (another host than the store's), which
//        302s to the song's page on the store's host, or on the look-alike host when set
//   GET store/...   a small page (the store itself)
class StoreService {
public:
    static constexpr const char* kSearchPath = "/store/search";
    static constexpr const char* kStorePrefix = "/store/";
    static constexpr const char* kAffiliatePrefix = "/affiliate/";
    static constexpr const char* kClickPath = "/affiliate/click";

    StoreService(StandinServer& server, SongCatalogue& catalogue);

    // Addresses for the settings service.store_search (the search address
    // itself) and service.store_affiliate (the link service, to which the
    // client adds "Search.ashx").
    std::string searchAddress() const;
    std::string affiliateAddress() const;

    // The store's host name (setting service.store_host); "localhost" by
    // default, which reaches this server while differing from 127.0.0.1.
    void setStoreHost(std::string host);
    std::string storeHost() const;
    // Makes the last redirect go to another host (say "fakelocalhost", which
    // ends like the store's host but is not it); nullopt restores the store's.
    void setFinalRedirectHost(std::optional<std::string> host);
    // The affiliate id the link service accepts; unset: the setting
    // keys.store_affiliate_id, or any id when that is empty.
    void setAffiliateId(std::optional<std::string> id);

private:
    Answer search(const LoggedRequest& request) const;
    Answer affiliate(const LoggedRequest& request) const;
    Answer click(const LoggedRequest& request) const;
    Answer storePage(const LoggedRequest& request) const;
    std::string storeAddress(const std::string& host, const std::string& path) const;

    StandinServer& server_;
    SongCatalogue& catalogue_;
    mutable std::mutex mutex_;
    std::string storeHost_ = "localhost";
    std::optional<std::string> finalHost_;
    std::optional<std::string> affiliateId_;
};

}  // namespace standin
