#include "standin/DemoCatalogue.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "standin/DemoFiles.h"
#include "standin/DemoWebPages.h"
#include "standin/DemoWorld.h"
#include "standin/DiscoveryService.h"
#include "standin/HallService.h"
#include "standin/HistorySyncService.h"
#include "standin/MusicService.h"
#include "standin/RecognitionService.h"
#include "standin/SongCatalogue.h"
#include "standin/StandinServer.h"
#include "standin/StoreService.h"
#include "standin/WebApiBasics.h"

namespace standin {

namespace {

// The three files one song names, each read whole as bytes before anything is served.
struct SongFiles {
    std::string audio;
    std::string lyrics;
    std::string art;
};

// A WAV file's length in whole milliseconds from its format and data
// chunks; 0 when the bytes are no WAV this catalogue would make.
long long wavMilliseconds(const std::string& bytes) {
    // Reads a little-endian 32-bit value at offset at; every caller has already checked that those
    // four bytes exist.
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
    };
    // Needs at least the 12-byte RIFF header with "WAVE" at offset 8; the chunks start at offset
    // 12.
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return 0;
    std::uint32_t byteRate = 0;
    // Walks the chunks: each has a 4-byte tag and a 4-byte size, so a chunk header needs 8 bytes
    // left.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = u32(at + 4);
        // The byte rate sits 8 bytes into the fmt body, after the format, channel count and sample
        // rate; a fmt body under 16 bytes, or one cut short, leaves it at 0.
        if (bytes.compare(at, 4, "fmt ") == 0 && size >= 16 && at + 8 + 12 <= bytes.size()) byteRate = u32(at + 8 + 8);
        // A data chunk before any fmt chunk gives 0; otherwise the size is capped at the bytes
        // actually present. Example: 16-bit mono at 8000 Hz has a byte rate of 16000, so 32000
        // data bytes give 32000 * 1000 / 16000 = 2000 ms.
        if (bytes.compare(at, 4, "data") == 0)
            return byteRate == 0 ? 0 : (long long)(std::min<std::size_t>(size, bytes.size() - at - 8)) * 1000 / byteRate;
        // A chunk of odd size carries one pad byte, so a 5-byte chunk moves at forward by 8 + 5 +
        // 1 = 14.
        at += 8 + std::size_t(size) + (size & 1);
    }
    // No data chunk was found.
    return 0;
}

}  // namespace

// Every check up to reading the world returns before the server is touched, so a failure leaves
// nothing half served.
DemoCatalogue::Result DemoCatalogue::load(StandinServer& server, const std::filesystem::path& directory) {
    auto text = readDemoFile(directory / "catalogue.json");
    if (!text) return {std::nullopt, "cannot read " + (directory / "catalogue.json").string()};
    // Parses without exceptions: a syntax error gives a discarded value, which is no object and
    // fails the next check.
    auto catalogue = nlohmann::json::parse(*text, nullptr, false);
    if (!catalogue.is_object() || !catalogue.contains("songs")) return {std::nullopt, "catalogue.json is malformed"};

    // If the number of parsed songs differs from the number of entries, some entry did not become
    // a song and the whole catalogue is refused; an empty list is refused as well.
    auto songs = SongCatalogue::fromJson(catalogue["songs"]);
    if (songs.empty() || songs.size() != catalogue["songs"].size())
        return {std::nullopt, "catalogue.json holds a malformed song"};
    std::map<std::string, SongFiles> files;
    for (const auto& entry : catalogue["songs"]) {
        // The files are keyed by md5sum; a repeated md5sum keeps the files of its last entry.
        const std::string md5sum = entry["md5sum"];
        SongFiles song;
        // Each of the three keys must name a readable file inside the directory; target points at
        // the member that file fills.
        for (auto [key, target] : {std::pair{"audio", &song.audio}, {"lyrics", &song.lyrics}, {"art", &song.art}}) {
            auto path = insideDemoDirectory(directory, entry, key);
            auto content = path ? readDemoFile(*path) : std::nullopt;
            if (!content) return {std::nullopt, std::string("song ") + md5sum + ": missing or unsafe " + key + " file"};
            *target = std::move(*content);
        }
        files[md5sum] = std::move(song);
    }

    // The recognition section names the song that every recognition answers, and that song must be
    // one of the catalogue's songs.
    const auto& heard = catalogue.value("recognition", nlohmann::json::object());
    const std::string heardMd5sum = heard.value("md5sum", std::string());
    auto heardSong = std::find_if(songs.begin(), songs.end(), [&](const auto& s) { return s.md5sum == heardMd5sum; });
    if (heardSong == songs.end()) return {std::nullopt, "the recognised song is not in the catalogue"};
    // Every second listening may answer several songs (the screen to choose among them).
    std::vector<const CatalogueSong*> several;
    // When "several" is present, it must list at least two md5sums of catalogue songs. The
    // pointers into songs stay valid because songs is not changed after this point.
    if (heard.contains("several")) {
        const auto& listed = heard["several"];
        if (!listed.is_array() || listed.size() < 2) return {std::nullopt, "the several songs heard are not a list of two or more"};
        for (const auto& md5sum : listed) {
            auto found = std::find_if(songs.begin(), songs.end(),
                                      [&](const auto& s) { return md5sum.is_string() && s.md5sum == md5sum.get<std::string>(); });
            if (found == songs.end()) return {std::nullopt, "a song of the several heard is not in the catalogue"};
            several.push_back(&*found);
        }
    }
    // The microphone file is only checked for existence here; Loaded carries its path on to the
    // settings.
    auto microphone = insideDemoDirectory(directory, catalogue, "microphone");
    if (!microphone || !std::filesystem::is_regular_file(*microphone))
        return {std::nullopt, "missing or unsafe microphone file"};

    // The world is read in full before serving, so a bad world also leaves nothing served.
    std::shared_ptr<DemoWorld> world;
    if (catalogue.contains("world")) {
        std::string error;
        world = DemoWorld::read(server, directory, catalogue, &error);
        if (!world) return {std::nullopt, error};
    }

    // Everything read well: serve it.
    for (const auto& song : songs) {
        server.catalogue().add(song);
        server.historySync().setSongInfo(song.md5sum, song.name, song.artist);
        server.music().addSong(song.md5sum, files[song.md5sum].audio, song.md5sum + ".wav");
        server.music().setLyrics(song.md5sum, files[song.md5sum].lyrics);
    }
    // The map is shared with the route's lambda, so the pictures outlive load.
    auto art = std::make_shared<std::map<std::string, std::string>>();
    for (const auto& [md5sum, song] : files) (*art)[md5sum] = song.art;
    const std::string fallback = StandinServer::readFixture("album.png");
    // Album-art addresses end in "<md5sum>_<size>.png"; each song gets its own picture.
    server.route("GET", std::string(WebApiBasics::kAlbumImagePrefix) + "*",
                 [art, fallback](const LoggedRequest& request) {
                     // Example: "abc_big.png" after the prefix is cut at its last underscore to
                     // "abc"; a name that is no song's md5sum gets the fallback picture.
                     std::string name = request.path.substr(std::string(WebApiBasics::kAlbumImagePrefix).size());
                     auto found = art->find(name.substr(0, name.rfind('_')));
                     return Answer::text(found != art->end() ? found->second : fallback, "image/png");
                 });

    RecognitionService::Script script;
    // The recognition answer is the song object plus play offset and rating, which default to 0
    // and 1.0.
    nlohmann::json answer = SongCatalogue::songObject(*heardSong);
    answer["play_offset"] = heard.value("play_offset", 0);
    answer["rating"] = heard.value("rating", 1.0);
    // The song's length travels with the answer, so its screen can say it before it plays.
    auto withLength = [&files](nlohmann::json& song, const std::string& md5sum) {
        // A song whose audio gives no length (0 from wavMilliseconds) goes without "duration".
        if (auto ms = wavMilliseconds(files[md5sum].audio); ms > 0) song["duration"] = ms;
    };
    withLength(answer, heardSong->md5sum);
    script.songs = nlohmann::json::array({answer});
    // The alternates start at the heard rating and shrink by 0.8 each; with rating 1.0, three
    // alternates rate 1.0, 0.8 and 0.64.
    if (!several.empty()) {
        script.alternateSongs = nlohmann::json::array();
        double rating = heard.value("rating", 1.0);
        for (const auto* song : several) {
            nlohmann::json candidate = SongCatalogue::songObject(*song);
            candidate["play_offset"] = heard.value("play_offset", 0);
            candidate["rating"] = rating;
            withLength(candidate, song->md5sum);
            rating *= 0.8;
            script.alternateSongs->push_back(candidate);
        }
    }
    // A positive answer_after_resumes makes the answer come at that resume; otherwise the script
    // keeps its default answering moment.
    const int resumes = heard.value("answer_after_resumes", 0);
    if (resumes > 0) {
        script.answerAt = RecognitionService::AnswerAt::Resume;
        script.resumeNumber = resumes;
    }
    server.recognition().setScript(script);

    // Discovery: a chart and a banner of the demo songs, each artist's
    // biography and, as similar songs, the others.
    nlohmann::json entries = nlohmann::json::array();
    // Ranks start at 1 in catalogue order. Tendency cycles as rank % 3 - 1, so ranks 1, 2 and 3
    // get 0, 1 and -1, and the counts fall by 10 from 990.
    int rank = 0;
    for (const auto& song : songs)
        entries.push_back({{"id", ++rank}, {"md5", song.md5sum}, {"title", song.name}, {"artist", song.artist},
                           {"album", server.url(std::string(WebApiBasics::kAlbumImagePrefix) + song.md5sum + "_big.png")},
                           {"tendency", rank % 3 - 1}, {"count", 1000 - rank * 10}});
    server.discovery().addChart({1, "新歌榜", "Demo songs", "Top " + std::to_string(songs.size()), 1, "", entries});
    // The artists of the songs, each with the picture of their first song.
    nlohmann::json artists = nlohmann::json::array();
    for (const auto& song : songs) {
        // Only the first song of each artist adds an entry, so the artist gets that song's
        // picture.
        if (std::any_of(artists.begin(), artists.end(), [&](const nlohmann::json& a) { return a["artist"] == song.artist; }))
            continue;
        // Places start at 1; tendency alternates 1, 0, 1 and the counts run 890, 880 and so on.
        const int place = int(artists.size()) + 1;
        artists.push_back({{"id", place}, {"artist", song.artist},
                           {"image", server.url(std::string(WebApiBasics::kAlbumImagePrefix) + song.md5sum + "_big.png")},
                           {"tendency", place % 2}, {"count", 900 - place * 10}});
    }
    server.discovery().addChart({2, "歌手榜", "Demo artists", "Top " + std::to_string(artists.size()), 2, "", artists});
    // songs was checked to be non-empty above, so front() exists.
    const auto& first = songs.front();
    server.discovery().setBanners(nlohmann::json::array(
        {{{"type_id", 1},
          {"description", first.name},
          {"pic_url", server.url(std::string(WebApiBasics::kAlbumImagePrefix) + first.md5sum + "_big.png")},
          {"content", {{"md5sum", first.md5sum}, {"title", first.name}, {"artist", first.artist}}}}}));
    // Each song's similar songs are all the other songs, so a song alone in the catalogue gets an
    // empty list. An artist with several songs has the same biography text set again.
    for (const auto& song : songs) {
        server.discovery().setBiography(song.artist, song.artist + " is a band of the demo catalogue.");
        nlohmann::json similar = nlohmann::json::array();
        for (const auto& other : songs)
            if (other.md5sum != song.md5sum)
                similar.push_back({{"name", other.name}, {"artist_name", other.artist}, {"image", other.md5sum}});
        server.discovery().setSimilar(song.md5sum, similar);
    }

    addDemoWebPages(server, songs);

    // The hall's square: one category per language, a feed per song.
    auto hall = std::make_shared<HallService>(server);
    // The hall is returned in Loaded because it must live while the server answers its paths.
    hall->setCategories("zh", {{1, "精选"}});
    hall->setCategories("en", {{1, "Picks"}});
    // With a world, its feeds take the place of the one-per-song feeds below. addDemoPageBanner
    // runs after world->serve, which sets banners of its own.
    if (world) {
        world->serve(hall);
        addDemoPageBanner(server);
        return {Loaded{*microphone, heardMd5sum, songs.size(), hall, world, std::filesystem::absolute(directory / "photos")}, {}};
    }
    // Without a world, the feed ids run 101, 102 and so on in catalogue order.
    int fid = 100;
    for (const auto& song : songs) {
        auto feed = HallService::makeFeed(std::to_string(++fid), "1", song.name);
        feed["music"] = {{"music_id", song.md5sum},
                         {"title", song.name},
                         {"artist", song.artist},
                         {"cover_url", server.url(std::string(WebApiBasics::kAlbumImagePrefix) + song.md5sum + "_big.png")}};
        feed["user"]["user_name"] = "Demo listener";
        hall->addFeed(1, feed);
    }
    addDemoPageBanner(server);

    return {Loaded{*microphone, heardMd5sum, songs.size(), hall, nullptr, std::filesystem::absolute(directory / "photos")}, {}};
}

// Gives the program the server's addresses and the microphone and picture paths. The file is
// written whole under a ".part" name and then renamed onto the target, so a reader sees either the
// old file or the complete new one.
bool DemoCatalogue::writeProgramSettings(StandinServer& server, const Loaded& loaded,
                                         const std::filesystem::path& file, std::string* error) {
    auto& store = server.store();
    nlohmann::json settings = {
        {"service.web_api", server.baseUrl()},
        {"service.recognition", server.baseUrl()},
        // Nothing listens on the alternate address's port: a switch to it fails at once.
        {"service.recognition_alternate_ip", "127.0.0.1"},
        {"service.upload", server.baseUrl()},
        {"service.push", server.baseUrl()},
        {"service.store_search", store.searchAddress()},
        {"service.store_affiliate", store.affiliateAddress()},
        {"service.store_host", store.storeHost()},
        {"audio.captureFile", std::filesystem::absolute(loaded.microphone).string()},
        {"photo_library.folder", loaded.pictures.string()},
    };
    std::filesystem::path temporary = file;
    temporary += ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << settings.dump(2) << "\n";
        // The stream state covers both opening and writing; either failure returns before any
        // rename.
        if (!out) {
            if (error) *error = "cannot write " + temporary.string();
            return false;
        }
    }
    std::error_code failed;
    // If the rename fails, the ".part" file stays behind and the target is left as it was.
    std::filesystem::rename(temporary, file, failed);
    if (failed && error) *error = "cannot write " + file.string() + ": " + failed.message();
    return !failed;
}

}  // namespace standin
