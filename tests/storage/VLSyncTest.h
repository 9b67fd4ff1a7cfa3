#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/AppSettings.h"
#include "platform/foundation/Settings.h"
#include "standin/StandinServer.h"
#include "storage/StorageTest.h"
#include "storage/VLSyncUtils.h"
#include "storage/VelmoDatabase.h"

namespace synctest {

// A storage test with a stand-in web API and a signed-in user it knows.
class VLSyncTest : public storagetest::StorageTest {
protected:
    static constexpr const char* kManual = "history2m";
    static constexpr const char* kAuto = "history2a";
    static constexpr const char* kUser = "u42";
    static constexpr const char* kToken = "t&k=1/+ x";  // every query value must arrive intact
    static constexpr VLSyncUtils::Operation kAllOperations[] = {
        VLSyncUtils::Operation::PushManual,   VLSyncUtils::Operation::PushAuto,
        VLSyncUtils::Operation::PushDownload, VLSyncUtils::Operation::DeleteManual,
        VLSyncUtils::Operation::DeleteAuto,   VLSyncUtils::Operation::DeleteDownload};

    struct FailureCase {
        std::string what;
        std::function<void(standin::StandinServer&, const std::string& path)> apply;
    };

    void SetUp() override {
        StorageTest::SetUp();
        AppSettings::registerDefaults();
        platform::Settings::shared().set("service.web_api", server.baseUrl());
        server.historySync().addUser(kUser, kToken);
        signIn(kUser);
        VelmoDatabase::queue();  // the file exists before a pull opens it off the main thread
        VLSyncUtils::setCurrentUserProvider([] { return std::optional<VLSyncUser>(VLSyncUser{kUser, kToken}); });
    }
    void TearDown() override {
        // Flags live for the process: let every request end before the next test.
        EXPECT_TRUE(pumpUntil([] {
            for (auto op : kAllOperations)
                if (VLSyncUtils::isInFlight(op)) return false;
            return !VLSyncUtils::isPulling();
        })) << "a request or a pull outlived the test";
        VLSyncUtils::setCurrentUserProvider(nullptr);
        StorageTest::TearDown();
    }

    void signOut() {
        VLSyncUtils::setCurrentUserProvider(nullptr);
        VelmoDatabase::setCurrentUserIDProvider(nullptr);
    }
    // Lets every pull store what it brought, then runs the main loop briefly
    // so that a request that should not exist would show up.
    void settle() {
        ASSERT_TRUE(pumpUntil([] { return !VLSyncUtils::isPulling(); }));
        pumpUntil([] { return false; }, 0.2);
        ASSERT_TRUE(pumpUntil([] { return !VLSyncUtils::isPulling(); }));
    }
    void waitUntilIdle(VLSyncUtils::Operation operation) {
        ASSERT_TRUE(pumpUntil([operation] { return !VLSyncUtils::isInFlight(operation); }));
    }
    // Until n requests to path are held, turning the main loop meanwhile:
    // a push reads and marks its rows on the database's queue and goes out
    // from the main loop once they are kept.
    bool heldWhileTurning(const std::string& path, size_t n = 1) {
        return pumpUntil([&] { return server.waitUntilHeld(path, n, std::chrono::milliseconds(0)); });
    }
    void resetServerPath(const std::string& path) {
        server.clearAnswer(path);
        server.clearFailure(path);
        server.clearLog();
    }

    static std::string oneSong(const std::string& id) {
        return nlohmann::json::array({{{"name", "Song " + id}, {"artist_name", "Artist"}, {"album", ""},
                                       {"md5sum", "answer-" + id}, {"image", id}}})
            .dump();
    }
    static std::string twoSongs(const std::string& a, const std::string& b) {
        auto list = nlohmann::json::parse(oneSong(a));
        list.push_back(nlohmann::json::parse(oneSong(b))[0]);
        return list.dump();
    }

    // Every way a push, pull or delete can fail to be accepted.
    static std::vector<FailureCase> failureCases() {
        using standin::Failure;
        return {
            {"status 0", [](auto& s, auto& p) { s.setJsonAnswer(p, {{"status", 0}, {"msg", "refused"}}); }},
            {"status as text", [](auto& s, auto& p) { s.setJsonAnswer(p, {{"status", "1"}}); }},
            {"not JSON", [](auto& s, auto& p) { s.setAnswer(p, standin::Answer::text("<html>busy</html>")); }},
            {"JSON array", [](auto& s, auto& p) { s.setJsonAnswer(p, nlohmann::json::array({1})); }},
            {"empty body", [](auto& s, auto& p) { s.fail(p, Failure::EmptyBody, 1); }},
            {"server error", [](auto& s, auto& p) { s.fail(p, Failure::ServerError, 1); }},
            {"connection dropped", [](auto& s, auto& p) { s.fail(p, Failure::Drop, 1); }},
            {"truncated", [](auto& s, auto& p) { s.fail(p, Failure::Truncate, 1); }},
        };
    }

    standin::StandinServer server;
};

}  // namespace synctest
