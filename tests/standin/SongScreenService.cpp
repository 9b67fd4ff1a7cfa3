/*
 * Registers four routes on the server at construction and answers them from the shared catalogue,
 * the server's account registry and its library's favourites. Song search and artist lookup keep
 * no state here; the song info path only reads. Feedback reports are the only state, appended
 * under this service's mutex and read back as a copy by reports().
 */
#include "standin/SongScreenService.h"

#include <set>

#include "standin/LibraryService.h"
#include "standin/SongCatalogue.h"
#include "standin/AccountRegistry.h"
#include "standin/StandinServer.h"

namespace standin {

namespace {

// Feedback types outside this set are refused.
const std::set<std::string> kReportTypes = {"pic", "listen", "lyric"};

nlohmann::json songArray(const std::vector<CatalogueSong>& songs) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& song : songs) array.push_back(SongCatalogue::songObject(song));
    return array;
}

}  // namespace

// The handlers capture this, so the service must outlive any request the server routes to it.
SongScreenService::SongScreenService(StandinServer& server, SongCatalogue& catalogue) : catalogue_(catalogue), registry_(server.accounts()), server_(server) {
    server.route("GET", kQueryPath, [this](const LoggedRequest& r) { return query(r); });
    server.route("GET", kArtistMusicPath, [this](const LoggedRequest& r) { return artistMusic(r); });
    server.route("POST", kSongSnsPath, [this](const LoggedRequest& r) { return songSns(r); });
    server.route("POST", kFeedbackPath, [this](const LoggedRequest& r) { return feedback(r); });
}

void SongScreenService::addUser(const std::string& uid, const std::string& token) { registry_.admit(uid, token); }

std::vector<SongScreenService::Report> SongScreenService::reports() const {
    std::lock_guard guard(mutex_);
    return reports_;
}

Answer SongScreenService::query(const LoggedRequest& request) const {
    auto word = request.queryValue("word");
    // A word that is present but empty still reaches search and yields [].
    if (!word) return Answer::refusal("missing word");
    return Answer::json(songArray(catalogue_.search(*word)));
}

Answer SongScreenService::artistMusic(const LoggedRequest& request) const {
    auto artist = request.queryValue("artist");
    if (!artist) return Answer::refusal("missing artist");
    return Answer::json(songArray(catalogue_.byArtist(*artist)));
}

Answer SongScreenService::songSns(const LoggedRequest& request) const {
    auto md5sum = request.queryValue("md5sum");
    auto token = request.queryValue("token");
    auto uid = request.formValue("uid");
    // uid and token must both be present, though either may be empty.
    if (!md5sum || md5sum->empty() || !token || !uid) return Answer::refusal("bad parameters");
    // Only when both are empty is the caller anonymous and unchecked; otherwise the pair has to be
    // accepted by the registry.
    if ((!uid->empty() || !token->empty()) && !registry_.accepts(*uid, *token)) return Answer::refusal("not login");
    auto song = catalogue_.find(*md5sum);
    // An unknown md5sum answers zero counts from a default song.
    CatalogueSong counts = song.value_or(CatalogueSong{});
    return Answer::json({{"status", 1},
                         {"total_comment", counts.comments},
                         {"total_collect", counts.collects},
                         {"total_share", counts.shares},
                         {"isCollected", !uid->empty() && server_.library().isFavorite(*uid, *md5sum)}});
}

Answer SongScreenService::feedback(const LoggedRequest& request) {
    auto type = request.queryValue("type");
    auto md5sum = request.queryValue("md5sum");
    auto uuid = request.queryValue("uuid");
    if (!type || !kReportTypes.count(*type) || !md5sum || md5sum->empty() || !uuid || uuid->empty())
        return Answer::refusal("bad parameters");
    // Parameters are checked before locking; each valid report is kept, duplicates included.
    std::lock_guard guard(mutex_);
    reports_.push_back({*type, *md5sum, *uuid});
    return Answer::success();
}

}  // namespace standin
