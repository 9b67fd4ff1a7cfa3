#include <gtest/gtest.h>

#include "platform/audio/FakeStreamingPlayer.h"
#include "support/PlatformTest.h"

namespace {

using platform::FakeStreamingPlayer;
using platform::StreamChange;
using platform::StreamStatus;

class FakeStreamingPlayerTest : public testsupport::PlatformTest {};

TEST_F(FakeStreamingPlayerTest, PositionMovesWithTheClockOnlyWhilePlaying) {
    FakeStreamingPlayer stream("http://127.0.0.1/a.mp3");
    stream.reportDuration(100);
    advance(5);
    // The 5 seconds before `play` leave the position at 0.
    EXPECT_EQ(stream.currentTime(), 0);
    stream.play();
    advance(10);
    EXPECT_DOUBLE_EQ(stream.currentTime(), 10);
    stream.pause();
    advance(10);
    EXPECT_DOUBLE_EQ(stream.currentTime(), 10);
    stream.play();
    // A seek sets the position and is logged in `seeks()`: 50 plus 2 seconds played gives 52.
    stream.setCurrentTime(50);
    advance(2);
    EXPECT_DOUBLE_EQ(stream.currentTime(), 52);
    advance(100);
    EXPECT_DOUBLE_EQ(stream.currentTime(), 100);  // never past the end
    EXPECT_EQ(stream.seeks(), std::vector<double>{50});
}

TEST_F(FakeStreamingPlayerTest, FollowsCommandsOrWaitsForTheScript) {
    FakeStreamingPlayer stream("file:///a.mp3");
    std::vector<StreamStatus> seen;
    stream.setObserver([&](StreamChange change) {
        if (change == StreamChange::Status) seen.push_back(stream.status());
    });
    stream.play();
    stream.pause();
    EXPECT_EQ(seen, (std::vector<StreamStatus>{StreamStatus::Playing, StreamStatus::Paused}));

    stream.setFollowsCommands(false);
    stream.play();
    // Not following commands, `play` is counted but leaves the status at Paused.
    EXPECT_EQ(stream.status(), StreamStatus::Paused);
    stream.report(StreamStatus::Buffering);
    stream.reportError({"test", 7, "broken"});
    EXPECT_EQ(seen.back(), StreamStatus::Error);
    EXPECT_EQ(stream.error()->code, 7);
    // Both `play` calls count, the one ignored as well.
    EXPECT_EQ(stream.playCount(), 2);
    EXPECT_EQ(stream.pauseCount(), 1);
}

TEST_F(FakeStreamingPlayerTest, AnObserverThatWasReplacedIsNotCalled) {
    FakeStreamingPlayer stream("file:///a.mp3");
    int calls = 0;
    stream.setObserver([&](StreamChange) { ++calls; });
    stream.reportBufferingRatio(0.5);
    // With no observer, `observed()` is false, yet the ratio and the Finished status still change.
    stream.setObserver(nullptr);
    stream.reportBufferingRatio(0.7);
    stream.finish();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(stream.observed());
    EXPECT_DOUBLE_EQ(stream.bufferingRatio(), 0.7);
    EXPECT_EQ(stream.status(), StreamStatus::Finished);
}

TEST_F(FakeStreamingPlayerTest, FactoryKeepsItsStreamsAndHints) {
    platform::FakeStreamingPlayerFactory factory;
    factory.setDuration(42);
    factory.setHint("http://127.0.0.1/next.mp3");
    auto a = factory.makeStream("http://127.0.0.1/a.mp3");
    auto b = factory.makeStream("http://127.0.0.1/b.mp3");
    ASSERT_EQ(factory.streams().size(), 2u);
    EXPECT_EQ(factory.last(), b);
    EXPECT_EQ(a->url(), "http://127.0.0.1/a.mp3");
    EXPECT_EQ(a->duration(), 42);
    EXPECT_EQ(factory.hints(), std::vector<std::string>{"http://127.0.0.1/next.mp3"});
}

}  // namespace
