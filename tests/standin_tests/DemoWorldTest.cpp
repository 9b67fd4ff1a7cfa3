#include "standin/DemoWorld.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "standin/AccountService.h"
#include "standin/DemoCatalogue.h"
#include "standin/HallService.h"
#include "standin/LibraryService.h"
#include "standin/SocialGraphService.h"
#include "standin/StandinServer.h"
#include "standin/TaskService.h"
#include "standin_tests/DemoFolderTest.h"

using standin::DemoCatalogue;
using standin::StandinServer;

namespace {

// A catalogue of one song with a small world: two listeners and the demo account.
class DemoWorldTest : public standintest::DemoFolderTest {
protected:
    // Only the files are written here; catalogue.json is written later by load(), from whatever
    // the catalogue holds at that point.
    void SetUp() override {
        DemoFolderTest::SetUp();
        write("audio/aaa.wav", "RIFF-aaa");
        write("lyrics/aaa.lrc", "[00:02.00]a line\n");
        write("art/aaa.png", "PNG-aaa");
        // 16000 two-byte samples make 32000 zero bytes, which is 8000 samples a second for two
        // seconds.
        write("samples/aaa.pcm", std::string(16000 * 2, '\0'));  // two seconds of silence at 8 kHz
        // One photo for each uid in the world: the account 500 and the listeners 501 and 502.
        for (const std::string uid : {"500", "501", "502"}) write("photos/" + uid + ".png", "PNG-" + uid);
        // Builds a user record whose photo points at that uid's file written just above.
        auto person = [](const std::string& uid, const std::string& name) {
            return nlohmann::json{{"uid", uid}, {"nickname", name}, {"idesc", ""}, {"sex", "0"},
                                  {"tags", nlohmann::json::array()}, {"photo", "photos/" + uid + ".png"}};
        };
        // The account is an ordinary person plus the email and password that signIn sends.
        auto account = person("500", "Demo");
        account["email"] = "demo@example.com";
        account["password"] = "demo-pass";
        // The first test expects every signed-in account to find exactly one feed, favourite and
        // personal task, plus a letter from 501, matching the single entries under "own".
        catalogue = {
            {"songs", {{{"md5sum", "aaa"}, {"name", "Song A"}, {"artist", "Band"}, {"album", "LP"},
                        {"audio", "audio/aaa.wav"}, {"lyrics", "lyrics/aaa.lrc"}, {"art", "art/aaa.png"},
                        {"sample", "samples/aaa.pcm"}}}},
            {"recognition", {{"md5sum", "aaa"}}},
            {"microphone", "audio/aaa.wav"},
            {"world",
             {{"users", {person("501", "Wren"), person("502", "Lu")}},
              {"account", account},
              {"feeds", {{{"fid", "201"}, {"uid", "501"}, {"md5sum", "aaa"}, {"comment", "Nice"}}}},
              {"comments", {{{"fid", "201"}, {"uid", "502"}, {"text", "Agreed"}}}},
              {"follows", {{"501", "502"}}},
              {"tasks", {{{"uid", "502"}, {"text", "What is this?"}, {"sample", "aaa"},
                          {"answers", {{{"uid", "501"}, {"text", "Song A"}}}}, {"adopted", 0}},
                         {{"uid", "501"}, {"text", "And this one?"}}}},
              {"own", {{"feed", {{"md5sum", "aaa"}, {"comment", "Mine"}}},
                       {"task", {{"text", "Mine too?"}, {"sample", "aaa"}, {"answer", {{"uid", "501"}, {"text", "Song A"}}}}},
                       {"favourites", {"aaa"}},
                       {"downloads", {"aaa"}},
                       {"letters", {{{"from", "501"}, {"text", "Hello"}}}}}}}}};
    }
    // A new client is opened for each call. The body is parsed without exceptions, so a body that
    // is not JSON becomes a discarded value, and a missing response becomes null JSON after the
    // failed expectation has named the target.
    nlohmann::json post(const std::string& target, const httplib::Params& form) {
        httplib::Client client("127.0.0.1", server.port());
        auto result = client.Post(target.c_str(), form);
        EXPECT_TRUE(result) << target;
        return result ? nlohmann::json::parse(result->body, nullptr, false) : nlohmann::json();
    }
    // Signs in: uid and token.
    std::pair<std::string, std::string> signIn(const std::string& email, const std::string& password) {
        // The password goes in the "passwd" field, and "uuid" stands for the device.
        auto login = post(standin::AccountService::kLocalLoginPath, {{"email", email}, {"passwd", password}, {"uuid", "d"}});
        // Both strings come back empty when the answer lacks them; the refused-world test relies
        // on the token being empty.
        return {login.value("uid", ""), login.value("token", "")};
    }
    // The notices waiting for a signed-in user (their entities).
    nlohmann::json notices(const std::string& uid, const std::string& token) {
        // The token travels in the query string, and the uid travels in the form.
        auto ids = post(std::string(standin::AccountService::kNoticeIdsPath) + "?token=" + token, {{"uid", uid}});
        std::string list;
        // Joins each id's JSON dump with commas; numeric ids [3, 4] give "3,4", and an empty list
        // gives "".
        for (const auto& id : ids.value("data", nlohmann::json::array())) list += (list.empty() ? "" : ",") + id.dump();
        auto entities = post(std::string(standin::AccountService::kNoticeEntityPath) + "?token=" + token + "&ids=" + list,
                             {{"uid", uid}});
        // An empty array comes back when the entity answer has no data.
        return entities.value("data", nlohmann::json::array());
    }
    std::set<int> noticeTypes(const std::string& uid, const std::string& token) {
        std::set<int> types;
        // A notice without an entity type counts as type 0.
        for (const auto& notice : notices(uid, token)) types.insert(notice["entity"].value("type", 0));
        return types;
    }
};

}  // namespace

// The same checks run for the demo account (uid 500) and for an account registered through the
// "?type=new" path, which must answer status 1.
TEST_F(DemoWorldTest, TheDemoAccountAndEveryNewAccountFindTheirCornerOfTheWorld) {
    auto loaded = load();
    ASSERT_TRUE(loaded.loaded) << loaded.error;
    auto demo = signIn("demo@example.com", "demo-pass");
    ASSERT_EQ(demo.first, "500");
    ASSERT_EQ(post(std::string(standin::AccountService::kRegisterPath) + "?type=new",
                   {{"email", "new@example.com"}, {"passwd", "secret1"}}).value("status", 0), 1);
    auto fresh = signIn("new@example.com", "secret1");

    // Each pair is a (uid, token) pair from signIn; SCOPED_TRACE tags any failure with the uid.
    for (const auto& [uid, token] : {demo, fresh}) {
        SCOPED_TRACE(uid);
        // Every notice type from 1 through 7 must be waiting.
        EXPECT_EQ(noticeTypes(uid, token), (std::set<int>{1, 2, 3, 4, 5, 6, 7}));
        auto letters = post(std::string(standin::AccountService::kLetterListPath) + "?token=" + token + "&timeline=0",
                            {{"uid", uid}});
        // The first letter's contents must mention 501, the sender given under own.letters.
        EXPECT_TRUE(letters["contents"][0].contains("501")) << letters.dump();
        auto followers = post(std::string(standin::SocialGraphService::kFollowersPath) + "?token=" + token,
                              {{"uid", uid}, {"obj_uid", uid}});
        EXPECT_FALSE(followers.empty()) << followers.dump();
        auto mine = post(std::string(standin::HallService::kMyFeedsPath) + "?token=" + token + "&max_id=0&count=20&type=myself",
                         {{"uid", uid}});
        // Only the account's own feed is listed. Feed 201 belongs to 501, so it is not in a
        // "myself" listing.
        ASSERT_EQ(mine.size(), 1u) << mine.dump();
        auto favourites = post(std::string(standin::LibraryService::kCollectListPath) + "?token=" + token +
                                   "&type=song&count=20&timeline=0",
                               {{"uid", uid}, {"obj_uid", uid}});
        EXPECT_EQ(favourites["contents"].size(), 1u) << favourites.dump();
        auto tasks = post(std::string(standin::TaskService::kGetPath) + "?token=" + token + "&max_id=0&type=personal&obj_uid=" + uid,
                          {{"uid", uid}});
        // Only the own task is listed as personal for this uid; the world's tasks belong to 501
        // and 502.
        ASSERT_EQ(tasks["data"].size(), 1u) << tasks.dump();
    }
}

// Each notice names a task or a feed the way the message centre reads it;
// asking for that one item, as a tap on the notice does, finds it.
TEST_F(DemoWorldTest, EveryNoticeOpensTheTaskOrFeedItNames) {
    auto loaded = load();  // holds the hall
    ASSERT_TRUE(loaded.loaded) << loaded.error;
    auto [uid, token] = signIn("demo@example.com", "demo-pass");
    // Says where a notice type keeps its id: under data[object][key], or under data[key] when
    // object is empty. The task flag picks whether the id is opened through TaskService or through
    // the hall's single-feed path.
    struct Target {
        int type;
        const char* object;  // "" when the id sits in the data itself
        const char* key;
        bool task;
    };
    // For example, type 2 reads data["ask"]["aid"] and type 4 reads data["aid"]. Types 3 and 7
    // have no entry, so the loop skips them.
    const std::vector<Target> targets = {{1, "feed", "fid", false}, {2, "ask", "aid", true}, {4, "", "aid", true},
                                         {5, "reply", "aid", true}, {6, "repost_feed", "fid", false}};
    std::set<int> opened;
    for (const auto& notice : notices(uid, token)) {
        const int type = notice["entity"].value("type", 0);
        auto target = std::find_if(targets.begin(), targets.end(), [&](const Target& t) { return t.type == type; });
        if (target == targets.end()) continue;
        SCOPED_TRACE(type);
        const auto& data = notice["entity"]["data"];
        // *target->object is false only for the empty string, and then the id is read straight
        // from data.
        const std::string id = (*target->object ? data[target->object] : data).value(target->key, "");
        ASSERT_FALSE(id.empty()) << data.dump();
        if (target->task) {
            // Fetches the single task by aid; its first data entry must echo the same aid.
            auto task = post(std::string(standin::TaskService::kGetOnePath) + "?token=" + token + "&aid=" + id, {{"uid", uid}});
            ASSERT_EQ(task.value("status", 0), 1) << task.dump();
            EXPECT_EQ(task["data"][0]["ask"].value("aid", ""), id);
        } else {
            // Feeds are opened with GET rather than POST; the answer must be of type 1 and echo
            // the fid.
            httplib::Client client("127.0.0.1", server.port());
            auto got = client.Get((std::string(standin::HallService::kOneFeedPath) + "?fid=" + id + "&obj_uid=" + uid).c_str());
            ASSERT_TRUE(got);
            auto feed = nlohmann::json::parse(got->body, nullptr, false);
            ASSERT_EQ(feed.value("type", 0), 1) << got->body;
            EXPECT_EQ(feed["data"].value("fid", ""), id);
        }
        opened.insert(type);
    }
    // Each type in the table must have been met and opened at least once.
    EXPECT_EQ(opened, (std::set<int>{1, 2, 4, 5, 6}));
}

TEST_F(DemoWorldTest, TasksCarryPlayableRecordingsAndOneIsSolved) {
    ASSERT_TRUE(load().loaded);
    std::set<int> statuses;
    int recorded = 0;
    // The task list is read straight from the server's task store, not over HTTP.
    for (const auto& aid : server.tasks().taskIDs()) {
        auto task = server.tasks().task(aid)["ask"];
        statuses.insert(task.value("status", 0));
        // Only type 2 tasks carry a recording to play.
        if (task.value("type", 0) != 2) continue;
        ++recorded;
        httplib::Client client("127.0.0.1", server.port());
        const std::string url = task.value("play_url", "");
        auto clip = client.Get(url.substr(url.find('/', std::string("http://").size())).c_str());
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->status, 200);
        // The clip must be more than 100 bytes, larger than a placeholder body.
        EXPECT_GT(clip->body.size(), 100u);
    }
    EXPECT_GE(recorded, 2);
    EXPECT_EQ(statuses, (std::set<int>{1, 2}));  // open and solved
}

TEST_F(DemoWorldTest, AWorldNamingAFileOutsideItsDirectoryIsNotServed) {
    // The first listener's photo (uid 501) now climbs out of the folder with "..".
    catalogue["world"]["users"][0]["photo"] = "../photos/501.png";
    auto loaded = load();
    EXPECT_FALSE(loaded.loaded);
    EXPECT_NE(loaded.error.find("photo"), std::string::npos) << loaded.error;
    // The whole world is refused, not just that photo, so even the demo account gets no token.
    EXPECT_FALSE(signIn("demo@example.com", "demo-pass").second.size());
}
