/*
 * Tests loading a demo catalogue folder into a StandinServer. SetUp writes two songs' audio,
 * lyrics and art files plus a catalogue naming them, and each test then loads the folder through
 * the fixture. The tests check that every service serves the loaded songs and that any broken
 * catalogue is refused without leaving songs registered. They also check which program settings
 * are written for the server.
 */
#include "standin/DemoCatalogue.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "standin/SongCatalogue.h"
#include "standin/StandinServer.h"
#include "standin/WebPageService.h"
#include "standin_tests/DemoFolderTest.h"

using standin::DemoCatalogue;
using standin::StandinServer;

namespace {

class DemoCatalogueTest : public standintest::DemoFolderTest {
protected:
    void SetUp() override {
        DemoFolderTest::SetUp();
        // Each file's contents name its song, so a test can tell which file a URL served.
        for (const std::string md5 : {"aaa", "bbb"}) {
            write("audio/" + md5 + ".wav", "RIFF-" + md5);
            write("lyrics/" + md5 + ".lrc", "[00:02.00]line of " + md5 + "\n");
            write("art/" + md5 + ".png", "PNG-" + md5);
        }
        // Every recognition answers bbb, and the microphone plays bbb's audio.
        catalogue = {{"songs", nlohmann::json::array()},
                     {"recognition", {{"md5sum", "bbb"}, {"play_offset", 9000}, {"rating", 0.9}, {"answer_after_resumes", 2}}},
                     {"microphone", "audio/bbb.wav"}};
        for (const std::string md5 : {"aaa", "bbb"})
            catalogue["songs"].push_back({{"md5sum", md5}, {"name", "Song " + md5}, {"artist", "Band"}, {"album", "LP"},
                                          {"collects", 4}, {"store_id", 7},
                                          {"audio", "audio/" + md5 + ".wav"}, {"lyrics", "lyrics/" + md5 + ".lrc"},
                                          {"art", "art/" + md5 + ".png"}});
    }
    std::string get(const std::string& target) {
        httplib::Client c("127.0.0.1", server.port());
        auto result = c.Get(target.c_str());
        EXPECT_TRUE(result) << target;
        // An empty body on a failed request, after the failure is recorded.
        return result ? result->body : std::string();
    }
};

TEST_F(DemoCatalogueTest, ServesSongsLyricsAudioArtAndOneRecognitionAnswer) {
    auto result = load();
    ASSERT_TRUE(result.loaded) << result.error;
    EXPECT_EQ(result.loaded->songs, 2u);
    EXPECT_EQ(result.loaded->heardMd5sum, "bbb");
    EXPECT_EQ(result.loaded->microphone, dir / "audio/bbb.wav");

    // word=song matches both songs' names.
    EXPECT_EQ(nlohmann::json::parse(get("/apptest/v2.php/music/query?word=song")).size(), 2u);
    EXPECT_EQ(get("/zorvekData/getlyrics.php?md5=aaa"), "[00:02.00]line of aaa\n");
    auto link = nlohmann::json::parse(get("/zorvekData/getmp3Link.php?md5=bbb&version=1.0"));
    std::string address = link["data"]["mp3link"];
    EXPECT_EQ(get(address.substr(server.baseUrl().size() - 1)), "RIFF-bbb");
    std::string art = get("/apptest/v1.php/image/get_album?md5=aaa&size=big");
    EXPECT_EQ(get(art.substr(server.baseUrl().size() - 1)), "PNG-aaa");
    // A PNG file's bytes 1 to 3 are "PNG", so the placeholder for an unknown song is a real PNG.
    EXPECT_EQ(get("/images/album/unknown_big.png").substr(1, 3), "PNG");  // the shared placeholder picture

    EXPECT_EQ(server.catalogue().find("aaa")->collects, 4);

    // Discovery: a chart of the songs, a song banner and a web-page banner,
    // biographies and similar songs.
    auto charts = nlohmann::json::parse(get("/apptest/v3.php/new_ranking_2/get?lang=zh&client_type=1"));
    // Two charts: the songs, then their artists.
    ASSERT_EQ(charts.size(), 2u);
    auto entriesOf = [&](const nlohmann::json& listed) {
        // A chart's url is absolute too, and is cut to its path the same way.
        auto chart = nlohmann::json::parse(get(listed["url"].get<std::string>().substr(server.baseUrl().size() - 1)));
        return chart["data"];
    };
    EXPECT_EQ(entriesOf(charts[0])["content"].size(), 2u);
    auto artists = entriesOf(charts[1]);
    EXPECT_EQ(artists["content_type"], 2);
    ASSERT_EQ(artists["content"].size(), 1u);  // both songs are the one band's
    EXPECT_EQ(artists["content"][0]["artist"], "Band");
    // The web-page banner comes first, so it shows when the chart tab or the settings open.
    auto banners = nlohmann::json::parse(get("/apptest/v1.php/banner/get?lang=zh&location=1&type=1"));
    ASSERT_EQ(banners.size(), 2u);
    EXPECT_EQ(banners[0]["type_id"], 2);
    EXPECT_EQ(banners[0]["content"], server.webPages().pageUrl("demo.html"));
    // The song similar to aaa is the other one, bbb.
    EXPECT_EQ(nlohmann::json::parse(get("/api/song/similar.php?id=aaa"))["playlist"][0]["image"], "bbb");

    // Anybody may browse the hall's square: a category and a feed per song.
    EXPECT_EQ(nlohmann::json::parse(get("/apptest/v2.php/sns/square/get_agr?lang=en"))[0]["agr_name"], "Picks");
    httplib::Client c("127.0.0.1", server.port());
    // An empty uid: the square needs no account.
    auto square = c.Post("/apptest/v1.php/sns/square/getlist?count=10&agr_num=1", "uid=", "application/x-www-form-urlencoded");
    ASSERT_TRUE(square);
    auto feeds = nlohmann::json::parse(square->body)["data"];
    ASSERT_EQ(feeds.size(), 2u);
    // The feed's music title begins with "Song ".
    EXPECT_EQ(feeds[0]["data"]["music"]["title"].get<std::string>().rfind("Song ", 0), 0u);
}

TEST_F(DemoCatalogueTest, ABrokenCatalogueServesNothing) {
    struct Case {
        std::string name;
        std::function<void(nlohmann::json&)> spoil;
    } cases[] = {
        {"file outside the directory", [](nlohmann::json& c) { c["songs"][1]["art"] = "../../etc/passwd"; }},
        {"absolute path", [](nlohmann::json& c) { c["songs"][0]["audio"] = "/etc/passwd"; }},
        {"missing file", [](nlohmann::json& c) { c["songs"][0]["lyrics"] = "lyrics/none.lrc"; }},
        {"malformed song", [](nlohmann::json& c) { c["songs"][1]["name"] = 5; }},
        {"unknown recognised song", [](nlohmann::json& c) { c["recognition"]["md5sum"] = "zzz"; }},
        {"unknown song of several", [](nlohmann::json& c) { c["recognition"]["several"] = {"aaa", "zzz"}; }},
        {"several that is one", [](nlohmann::json& c) { c["recognition"]["several"] = {"aaa"}; }},
        {"microphone outside", [](nlohmann::json& c) { c["microphone"] = "../x.wav"; }},
        {"not an object", [](nlohmann::json& c) { c = nlohmann::json::array(); }},
    };
    // Each case starts from this good catalogue, so it spoils exactly one thing.
    const nlohmann::json good = catalogue;
    for (auto& c : cases) {
        catalogue = good;
        c.spoil(catalogue);
        auto result = load();
        EXPECT_FALSE(result.loaded) << c.name;
        EXPECT_FALSE(result.error.empty()) << c.name;
        // A refused load registers no song, not even the entries before the spoiled one.
        EXPECT_TRUE(server.catalogue().all().empty()) << c.name;
    }
    std::filesystem::remove(dir / "catalogue.json");
    // With no catalogue.json the folder does not load either.
    EXPECT_FALSE(DemoCatalogue::load(server, dir).loaded);
}

TEST_F(DemoCatalogueTest, WritesTheProgramsSettings) {
    auto result = load();
    ASSERT_TRUE(result.loaded);
    std::string error;
    ASSERT_TRUE(DemoCatalogue::writeProgramSettings(server, *result.loaded, dir / "settings.json", &error)) << error;
    std::ifstream in(dir / "settings.json");
    auto settings = nlohmann::json::parse(in);
    // The program's web API and recognition point at the server itself; the store search and
    // affiliate addresses are paths under it.
    EXPECT_EQ(settings["service.web_api"], server.baseUrl());
    EXPECT_EQ(settings["service.recognition"], server.baseUrl());
    EXPECT_EQ(settings["service.store_search"], server.url("store/search"));
    EXPECT_EQ(settings["service.store_affiliate"], server.url("affiliate/"));
    EXPECT_EQ(settings["service.store_host"], "localhost");
    // The capture file is the microphone path made absolute.
    EXPECT_EQ(settings["audio.captureFile"], std::filesystem::absolute(dir / "audio/bbb.wav").string());
    // The cipher key is not among the written settings.
    EXPECT_FALSE(settings.contains("keys.cipher_key"));
    // A file that cannot be created returns false; the error argument is left out here.
    EXPECT_FALSE(DemoCatalogue::writeProgramSettings(server, *result.loaded, dir / "no/such/dir/settings.json"));
}

}  // namespace
