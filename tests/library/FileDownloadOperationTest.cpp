/*
 * Checks an operation that fetches a URL into a target path in ranged pieces. It keeps what has
 * arrived in a partial file derived from the target and moves it into place only when the file is
 * whole. Each test builds an operation with a 5000-byte limit, usually sets 1000-byte chunks, and
 * calls run, which pumps until the completion fires and returns its error. The cases cover
 * progress and range headers, resuming from partial data, pause and resume, bad addresses, the
 * size limit, answers that contradict themselves or are cut off, write failures, and cancel.
 */
#include "library/LibraryTest.h"

namespace {

using librarytest::LibraryTest;
using platform::FileDownloadOperation;

class FileDownloadOperationTest : public LibraryTest {
protected:
    // The tests check both sides of this limit: 5000 bytes arrive and 5001 fail with
    // kURLErrorDataLengthExceedsMaximum.
    static constexpr std::int64_t kLimit = 5000;
    // The target sits in the caches folder, and partialPathFor derives the in-progress file from
    // it.
    std::filesystem::path target() const { return platform::Directories::standard().caches() / "song.mp3"; }

    // Runs one operation to its end; returns the error it reported, if any.
    std::optional<platform::HttpError> run(const std::shared_ptr<FileDownloadOperation>& op) {
        bool done = false;
        std::optional<platform::HttpError> failure;
        // The completion captures locals by reference, so run must pump until it fires before
        // returning.
        op->setCompletion([&](const std::optional<platform::HttpError>& error) {
            done = true;
            failure = error;
        });
        op->start();
        // A run that never completes fails this expectation and returns no error.
        EXPECT_TRUE(pumpUntil([&] { return done; }));
        return failure;
    }
};

TEST_F(FileDownloadOperationTest, ArrivesInRangePiecesWithProgressAndMovesToTheTarget) {
    std::string audio = bytes(2500);
    server->music().addSong("m1", audio, "song.mp3");
    auto op = FileDownloadOperation::create(server->music().audioUrl("song.mp3"), target(), kLimit);
    // Trace for 2500 bytes in 1000-byte chunks: three requests, the second for bytes=1000-1999.
    // Progress reports 1000, 2000, then 2500, each against the total 2500.
    op->setChunkSize(1000);
    std::vector<std::pair<int64_t, int64_t>> seen;
    op->setProgressHandler([&](int64_t received, int64_t expected) { seen.emplace_back(received, expected); });
    EXPECT_FALSE(run(op).has_value());
    EXPECT_EQ(platform::readFile(target()), audio);
    // After the move, no partial file is left beside the target.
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
    // With 700 bytes already on disk, the first request starts at byte 700 and still asks for a
    // full piece, 700-1699, past the 1500-byte end.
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
        // Pausing from inside the progress handler at 1000 bytes stops the operation after the
        // first piece.
        if (received == 1000) op->pause();
    });
    bool done = false;
    op->setCompletion([&](const std::optional<platform::HttpError>& error) { done = !error; });
    op->start();
    ASSERT_TRUE(pumpUntil([&] { return op->isPaused(); }));
    settle();
    // After settling, the partial file holds exactly that first piece.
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
    // Three ways to fail: a file the server does not have, a file: URL, and an address the case
    // calls a dead server.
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
    // m1 is one byte past the limit, and /endless.mp3 sends a body with no end.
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
        // The earlier parts, 300 and 4000 bytes, are under the limit. Only what arrives afterwards
        // takes the file past it; with 4000 held, the answer still names a 5001-byte total.
        if (!c.earlierPart.empty()) writeFile(partial, c.earlierPart);
        auto op = FileDownloadOperation::create(c.url, target(), kLimit);
        op->setChunkSize(1000);
        auto error = run(op);
        ASSERT_TRUE(error.has_value()) << c.what;
        EXPECT_EQ(error->code, platform::kURLErrorDataLengthExceedsMaximum) << c.what;
        // The partial file goes too, including the earlier part written here, so a retry starts
        // from nothing.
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

TEST_F(FileDownloadOperationTest, AnAnswerThatContradictsTheBytesReceivedFailsAndLeavesNoPartialData) {
    struct Case {
        std::string what;
        standin::Failure failure;
        std::string earlierPart;
        int times = -1;  // the pieces that lie; the others tell the truth
    };
    const std::string audio = bytes(2500);
    server->music().addSong("m1", audio, "song.mp3");
    const std::vector<Case> cases{
        {"a total smaller than the first piece", standin::Failure::LyingTotal, ""},
        {"a total smaller than what arrived, after earlier data", standin::Failure::LyingTotal, audio.substr(0, 1000)},
        {"a total that changes between pieces", standin::Failure::ShiftingTotal, ""},
        {"a body shorter than the range it names", standin::Failure::ShortBody, ""},
        {"a body shorter than the range it names, after earlier data", standin::Failure::ShortBody,
         audio.substr(0, 1000)},
        // One short piece among true ones: what it lacks would come with the
        // next, so only the check of the piece against its header sees it.
        {"one body shorter than the range it names", standin::Failure::ShortBody, "", 1},
        {"one body shorter than the range it names, after earlier data", standin::Failure::ShortBody,
         audio.substr(0, 1000), 1},
    };
    const auto partial = FileDownloadOperation::partialPathFor(target());
    for (const auto& c : cases) {
        std::error_code ec;
        std::filesystem::remove(target(), ec);
        std::filesystem::remove(partial, ec);
        // Clearing first keeps one case's failure from stacking onto the next.
        server->clearFailure("/audio/song.mp3");
        server->fail("/audio/song.mp3", c.failure, c.times);
        if (!c.earlierPart.empty()) writeFile(partial, c.earlierPart);
        auto op = FileDownloadOperation::create(server->music().audioUrl("song.mp3"), target(), kLimit);
        op->setChunkSize(1000);
        bool told = false;
        // told becomes true if progress ever reports received at or above expected. A
        // contradicting answer must never look complete.
        op->setProgressHandler([&](int64_t received, int64_t expected) { told = told || received >= expected; });
        auto error = run(op);
        // value_or gives a default error, so a missing error fails this comparison rather than
        // throwing.
        EXPECT_EQ(error.value_or(platform::HttpError{}).code, platform::kURLErrorBadServerResponse) << c.what;
        EXPECT_FALSE(told) << c.what << ": never reported as whole";
        EXPECT_FALSE(std::filesystem::exists(target())) << c.what;
        EXPECT_FALSE(std::filesystem::exists(partial)) << c.what;
        // A failed run does not count as finished.
        EXPECT_FALSE(op->isFinished()) << c.what;
    }
    // The same file from a server that tells the truth arrives whole.
    server->clearFailure("/audio/song.mp3");
    auto op = FileDownloadOperation::create(server->music().audioUrl("song.mp3"), target(), kLimit);
    op->setChunkSize(1000);
    EXPECT_FALSE(run(op).has_value());
    EXPECT_EQ(platform::readFile(target()), audio);
}

TEST_F(FileDownloadOperationTest, APieceCutOffByTheNetworkIsNotKeptAndTheWholePiecesBeforeItResume) {
    const std::string audio = bytes(2500);
    server->music().addSong("m1", audio, "song.mp3");
    const auto partial = FileDownloadOperation::partialPathFor(target());
    // 1000 bytes are held already, and Truncate cuts off the piece that follows them.
    writeFile(partial, audio.substr(0, 1000));
    server->fail("/audio/song.mp3", standin::Failure::Truncate);
    auto op = FileDownloadOperation::create(server->music().audioUrl("song.mp3"), target(), kLimit);
    op->setChunkSize(1000);
    ASSERT_TRUE(run(op).has_value());
    EXPECT_FALSE(std::filesystem::exists(target()));
    EXPECT_EQ(platform::readFile(partial), audio.substr(0, 1000)) << "nothing of the cut piece is kept";

    server->clearFailure("/audio/song.mp3");
    server->clearLog();
    auto again = FileDownloadOperation::create(server->music().audioUrl("song.mp3"), target(), kLimit);
    again->setChunkSize(1000);
    EXPECT_FALSE(run(again).has_value());
    EXPECT_EQ(platform::readFile(target()), audio);
    // The retry starts at byte 1000, where the kept data ends.
    EXPECT_EQ(server->firstRequestTo("/audio/song.mp3").header("range"), "bytes=1000-1999");
}

TEST_F(FileDownloadOperationTest, AWholeBodyAnswerUpToTheLimitArrivesAndOnePastItIsRefused) {
    struct Case {
        std::string what;
        size_t size;
        bool arrives;
    };
    const std::vector<Case> cases{{"just the limit", size_t(kLimit), true}, {"one byte past it", size_t(kLimit + 1), false}};
    for (const auto& c : cases) {
        std::error_code ec;
        std::filesystem::remove(target(), ec);
        server->music().addSong("m1", bytes(c.size), "whole.mp3");
        // WholeBody answers with the whole file in one body. The limit still applies: 5000 bytes
        // arrive and 5001 are refused.
        server->fail("/audio/whole.mp3", standin::Failure::WholeBody);
        auto op = FileDownloadOperation::create(server->music().audioUrl("whole.mp3"), target(), kLimit);
        op->setChunkSize(1000);
        auto error = run(op);
        EXPECT_EQ(!error.has_value(), c.arrives) << c.what;
        EXPECT_EQ(server->requestCount("/audio/whole.mp3"), 1u) << c.what << ": one answer held the whole file";
        // Clearing the log makes the next case's request count start from zero.
        server->clearLog();
        if (c.arrives) {
            EXPECT_EQ(platform::readFile(target()), bytes(c.size)) << c.what;
        } else {
            ASSERT_TRUE(error.has_value()) << c.what;
            EXPECT_EQ(error->code, platform::kURLErrorDataLengthExceedsMaximum) << c.what;
            EXPECT_FALSE(std::filesystem::exists(target())) << c.what;
        }
        EXPECT_FALSE(std::filesystem::exists(FileDownloadOperation::partialPathFor(target()))) << c.what;
    }
}

TEST_F(FileDownloadOperationTest, AFileThatCannotBeWrittenSaysWhyAndAFullDiskIsToldApart) {
    struct Case {
        std::string what;
        std::filesystem::path where;
        std::function<void(const std::filesystem::path& partial)> arrange;
        std::string domain;
        long code;
    };
    server->music().addSong("m1", bytes(2500), "song.mp3");
    const auto blocked = platform::Directories::standard().caches() / "blocked";
    const std::vector<Case> cases{
        // Every write to /dev/full fails as a full disk does.
        {"a full disk", target(),
         [](const std::filesystem::path& partial) {
             // The partial path becomes a link to /dev/full, so the first write into it fails.
             std::filesystem::create_directories(partial.parent_path());
             std::filesystem::create_symlink("/dev/full", partial);
         },
         platform::kCocoaErrorDomain, platform::kFileWriteOutOfSpaceError},
        {"partial data that cannot be written", target(),
         [](const std::filesystem::path& partial) { std::filesystem::create_directories(partial); },
         platform::kURLErrorDomain, platform::kURLErrorCannotWriteToFile},
        {"a target whose folder cannot be made", blocked / "song.mp3",
         [&](const std::filesystem::path&) { writeFile(blocked, "a file where the folder goes"); },
         platform::kURLErrorDomain, platform::kURLErrorCannotWriteToFile},
    };
    for (const auto& c : cases) {
        const auto partial = FileDownloadOperation::partialPathFor(c.where);
        c.arrange(partial);
        auto op = FileDownloadOperation::create(server->music().audioUrl("song.mp3"), c.where, kLimit);
        op->setChunkSize(1000);
        auto error = run(op);
        ASSERT_TRUE(error.has_value()) << c.what;
        EXPECT_EQ(error->domain, c.domain) << c.what;
        EXPECT_EQ(error->code, c.code) << c.what;
        EXPECT_FALSE(error->description.empty()) << c.what;
        EXPECT_FALSE(std::filesystem::is_regular_file(c.where)) << c.what;
        std::error_code ec;
        // remove_all is used because one case left a directory at the partial path.
        std::filesystem::remove_all(partial, ec);
    }
}

TEST_F(FileDownloadOperationTest, CancelDeletesPartialDataWhenAsked) {
    writeFile(FileDownloadOperation::partialPathFor(target()), "partial");
    // Neither operation is started, so cancel runs without any request. The only difference
    // between the two is the delete-on-cancel switch, which defaults to deleting.
    auto keep = FileDownloadOperation::create("http://127.0.0.1:1/x", target(), kLimit);
    keep->setDeletesPartialDataOnCancel(false);
    keep->cancel();
    EXPECT_TRUE(std::filesystem::exists(FileDownloadOperation::partialPathFor(target())));
    auto drop = FileDownloadOperation::create("http://127.0.0.1:1/x", target(), kLimit);
    drop->cancel();
    EXPECT_FALSE(std::filesystem::exists(FileDownloadOperation::partialPathFor(target())));
}

}  // namespace
