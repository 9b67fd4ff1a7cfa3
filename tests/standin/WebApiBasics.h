/*
 * Declares the handlers for the fixed web-API paths listed below: a config answer built from a
 * JSON fixture, statistics and counter uploads that are recorded, and album addresses with the
 * images they lead to. Recorded uploads are kept in two vectors beside mutex_. The public
 * accessors return them by value, so callers get a snapshot rather than the live vectors.
 */
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "standin/Answer.h"
#include "standin/LoggedRequest.h"

namespace standin {

class StandinServer;

// Web-API paths every instance answers: the remote configuration, the usage
// statistics upload, the play counters and album-art addresses (with the
// images they point at).
class WebApiBasics {
public:
    static constexpr const char* kConfigPath = "/apptest/v2.php/conf/get";
    static constexpr const char* kStatisticPath = "/apptest/v1.php/usefunctionstatistic/function_save";
    static constexpr const char* kCounterPath = "/apptest/v1.php/counter/song_count_update";
    static constexpr const char* kAlbumPath = "/apptest/v1.php/image/get_album";
    static constexpr const char* kAlbumImagePrefix = "/images/album/";

    explicit WebApiBasics(StandinServer& server);

    std::vector<nlohmann::json> statisticEvents() const;
    std::vector<std::map<std::string, std::string>> counterUpdates() const;

private:
    Answer config(const LoggedRequest& request) const;
    Answer saveStatistics(const LoggedRequest& request);
    Answer updateCounter(const LoggedRequest& request);
    Answer albumAddress(const LoggedRequest& request) const;
    Answer albumImage(const LoggedRequest& request) const;

    // Held by reference, so the server must outlive this object.
    StandinServer& server_;
    nlohmann::json configFixture_;
    std::string albumImage_;

    // Mutable so the const accessors can lock it.
    mutable std::mutex mutex_;
    std::vector<nlohmann::json> statisticEvents_;
    std::vector<std::map<std::string, std::string>> counterUpdates_;
};

}  // namespace standin
