#include "library/LibraryTest.h"

namespace {

using librarytest::LibraryTest;
using platform::FileDownloadOperation;

class FileDownloadOperationTest : public LibraryTest {
protected:
    static constexpr std::int64_t kLimit = 5000;
    std::filesystem::path target() const { return platform::Directories::standard().caches() / "song.mp3"; }

    // Runs one operation to its end; returns the error it reported, if any.
    std::optional<platform::HttpError> run(const std::shared_ptr<FileDownloadOperation>& op) {
        bool done = false;
        std::optional<platform::HttpError> failure;
        op->setCompletion([&](const std::optional<platform::HttpError>& error) {
            done = true;
            failure = error;
        });
        op->start();
        EXPECT_TRUE(pumpUntil([&] { return done; }));
        return failure;
    }
};

TEST_F(FileDownloadOperationTest, ArrivesInRangePiecesWithProgressAndMovesToTheTarget) {
    std::string audio = bytes(2500);
    server->music().addSong("m1", audio, "song.mp3");
    auto op = FileDownloadOperation::create(server->music().audioUrl("song.mp3"), target(), kLimit);
    op->setChunkSize(1000);
    std::vector<std::pair<int64_t, int64_t>> seen;
    op->setProgressHandler([&](int64_t received, int64_t expected) { seen.emplace_back(received, expected); });
    EXPECT_FALSE(run(op).has_value());
    EXPECT_EQ(platform::readFile(target()), audio);
    EXPECT_FALSE(std::filesystem::exists(FileDownloadOperation::partialPathFor(target())));
    std::vector<std::pair<int64_t, int64_t>> expected{{1000, 2500}, {2000, 2500}, {2500, 2500}};
    EXPECT_EQ(seen, expected);
    auto requests = server->requestsTo("/audio/song.mp3");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].header("range"), "bytes=1000-1999");
}

TEST_F(FileDownloadOperationTest, ContinuesFromPartialDataOfAnEarlierTransfer) {
    std::string audio = bytes(1500);
    server->music().addSong("m1", audio, "song.mp3");
    writeFile(FileDownloadOperation::partialPathFor(target()), audio.substr(0, 700));
    auto op = FileDownloadOperation::create(server->music().audioUrl("song.mp3"), target(), kLimit);
    op->setChunkSize(1000);
    EXPECT_FALSE(run(op).has_value());
    EXPECT_EQ(platform::readFile(target()), audio);
    EXPECT_EQ(server->requestsTo("/audio/song.mp3").at(0).header("range"), "bytes=700-1699");
}

TEST_F(FileDownloadOperationTest, PauseKeepsThePartialDataAndResumeGoesOn) {
    std::string audio = bytes(3000);
    server->music().addSong("m1", audio, "song.mp3");
    auto op = FileDownloadOperation::create(server->music().audioUrl("song.mp3"), target(), kLimit);
    op->setChunkSize(1000);
    op->setProgressHandler([&](int64_t received, int64_t) {
        if (received == 1000) op->pause();
    });
    bool done = false;
    op->setCompletion([&](const std::optional<platform::HttpError>& error) { done = !error; });
    op->start();
    ASSERT_TRUE(pumpUntil([&] { return op->isPaused(); }));
    settle();
    EXPECT_EQ(std::filesystem::file_size(FileDownloadOperation::partialPathFor(target())), 1000u);
    op->setProgressHandler(nullptr);
    op->resume();
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_EQ(platform::readFile(target()), audio);
}

TEST_F(FileDownloadOperationTest, FailuresKeepTheTargetUntouched) {
    struct Case {
        std::string what;
        std::string url;
    };
    server->music().addSong("m1", bytes(100), "song.mp3");
    std::vector<Case> cases{{"missing file", server->music().audioUrl("nothing.mp3")},
                            {"not a web address", "file:///etc/passwd"},
                            {"dead server", "http://127.0.0.1:1/audio/x.mp3"}};
    for (const auto& c : cases) {
        auto op = FileDownloadOperation::create(c.url, target(), kLimit);
        EXPECT_TRUE(run(op).has_value()) << c.what;
        EXPECT_FALSE(std::filesystem::exists(target())) << c.what;
    }
}

TEST_F(FileDownloadOperationTest, AFileGrowingPastItsLimitFailsAndLeavesNoPartialData) {
    struct Case {
        std::string what;
        std::string url;
        std::string earlierPart;
    };
    server->music().addSong("m1", bytes(kLimit + 1), "song.mp3");
    server->fail("/endless.mp3", standin::Failure::Endless);
    const std::vector<Case> cases{
        {"a body without end", server->url("/endless.mp3"), ""},
        {"a body without end after earlier data", server->url("/endless.mp3"), bytes(300)},
        {"a size named past the limit", server->music().audioUrl("song.mp3"), ""},
        {"a size named past the limit after earlier data", server->music().audioUrl("song.mp3"), bytes(4000)},
    };
    const auto partial = FileDownloadOperation::partialPathFor(target());
    for (const auto& c : cases) {
        if (!c.earlierPart.empty()) writeFile(partial, c.earlierPart);
        auto op = FileDownloadOperation::create(c.url, target(), kLimit);
        op->setChunkSize(1000);
        auto error = run(op);
        ASSERT_TRUE(error.has_value()) << c.what;
        EXPECT_EQ(error->code, platform::kURLErrorDataLengthExceedsMaximum) << c.what;
        EXPECT_FALSE(std::filesystem::exists(partial)) << c.what;
        EXPECT_FALSE(std::filesystem::exists(target())) << c.what;
    }
    // A file of just the limit arrives.
    server->music().addSong("m2", bytes(kLimit), "whole.mp3");
    auto op = FileDownloadOperation::create(server->music().audioUrl("whole.mp3"), target(), kLimit);
    op->setChunkSize(1000);
    EXPECT_FALSE(run(op).has_value());
    EXPECT_EQ(platform::readFile(target()), bytes(kLimit));
}

TEST_F(FileDownloadOperationTest, CancelDeletesPartialDataWhenAsked) {
    writeFile(FileDownloadOperation::partialPathFor(target()), "partial");
    auto keep = FileDownloadOperation::create("http://127.0.0.1:1/x", target(), kLimit);
    keep->setDeletesPartialDataOnCancel(false);
    keep->cancel();
    EXPECT_TRUE(std::filesystem::exists(FileDownloadOperation::partialPathFor(target())));
    auto drop = FileDownloadOperation::create("http://127.0.0.1:1/x", target(), kLimit);
    drop->cancel();
    EXPECT_FALSE(std::filesystem::exists(FileDownloadOperation::partialPathFor(target())));
}

}  // namespace
