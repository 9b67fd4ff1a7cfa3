#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "standin/Answer.h"
#include "standin/LoggedRequest.h"

namespace standin {

class StandinServer;

// The discovery paths of the web API: banners, charts and their entries,
// artist biographies, similar songs, service messages and the version.
//
//   GET apptest/v1.php/banner/get?lang&location&type        bare array of banners (setBanners)
//   GET apptest/v3.php/new_ranking_2/get?lang&client_type   bare array of charts; each "url" is
//        this server's discovery/chart/<id> (addChart), or the raw list of setChartList
//   GET discovery/chart/<id>                                 {status 1, data {content_type, content}}
//   GET apptest/v1.php/music/artist?md5&artist               the artist's biography as plain text;
//        404 for an artist without one
//   GET apptest/v1.php/image/artist?artistname               404 (no photos: clients keep placeholders)
//   GET api/song/similar.php?id                              {"playlist": [...]} ([] for unknown songs)
//   GET apptest/v1.php/zorvek_message/get?uuid[&uid][&timeline_notice][&timeline_reply]&lang
//        the messages newer than the timeline of their type, oldest first; refusal without uuid/lang
//   GET zorvekData/iphone/getVersion.php                     {"versionName", "url"}
// Requests without the query values a real client always sends are refused.
class DiscoveryService {
public:
    static constexpr const char* kBannerPath = "/apptest/v1.php/banner/get";
    static constexpr const char* kChartListPath = "/apptest/v3.php/new_ranking_2/get";
    static constexpr const char* kChartPrefix = "/discovery/chart/";
    static constexpr const char* kBiographyPath = "/apptest/v1.php/music/artist";
    static constexpr const char* kArtistPhotoPath = "/apptest/v1.php/image/artist";
    static constexpr const char* kSimilarPath = "/api/song/similar.php";
    static constexpr const char* kMessagePath = "/apptest/v1.php/zorvek_message/get";
    static constexpr const char* kVersionPath = "/zorvekData/iphone/getVersion.php";

    struct Chart {
        int id = 0;
        std::string name;         // desc1
        std::string description;  // desc2
        std::string subtitle;     // desc3
        int contentType = 1;      // 1 songs, 2 artists
        std::string icon;
        nlohmann::json entries = nlohmann::json::array();  // the "content" array
    };

    explicit DiscoveryService(StandinServer& server);

    void setBanners(nlohmann::json banners);
    void addBanner(nlohmann::json banner);  // after the banners set so far
    void addFirstBanner(nlohmann::json banner);  // before them
    void addChart(Chart chart);  // replaces a chart with the same id
    void clearCharts();
    // A chart list answered as given (any JSON), instead of the charts added.
    void setChartList(std::optional<nlohmann::json> list);
    // Address of a chart's entries on this server.
    std::string chartUrl(int id) const;
    void setBiography(const std::string& artist, std::string text);
    void setSimilar(const std::string& md5sum, nlohmann::json playlist);
    // One service message: {"type", "sort_key", "data"}.
    void addMessage(nlohmann::json message);
    void setVersion(std::string name, std::string url);

private:
    Answer banners(const LoggedRequest& request) const;
    Answer chartList(const LoggedRequest& request) const;
    Answer chart(const LoggedRequest& request) const;
    Answer biography(const LoggedRequest& request) const;
    Answer similar(const LoggedRequest& request) const;
    Answer messages(const LoggedRequest& request) const;
    Answer version(const LoggedRequest& request) const;

    StandinServer& server_;
    mutable std::mutex mutex_;
    nlohmann::json banners_ = nlohmann::json::array();
    std::vector<Chart> charts_;
    std::optional<nlohmann::json> chartList_;
    std::map<std::string, std::string> biographies_;
    std::map<std::string, nlohmann::json> similar_;
    std::vector<nlohmann::json> messages_;
    std::string versionName_ = "1.0";
    std::string versionUrl_;
};

}  // namespace standin
