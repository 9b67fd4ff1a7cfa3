#include <gtest/gtest.h>

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "ChainedOgg.h"
#include "MatroskaTracks.h"
#include "platform/audio/GstStreamingPlayer.h"
#include "platform/audio/PipelineTeardown.h"
#include "platform/audio/StreamRecorder.h"
#include "platform/foundation/WorkerSideMutex.h"
#include "standin/StandinServer.h"
#include "support/PlatformTest.h"
#include "support/RealTimeBound.h"

namespace {

using platform::GstRuntime;
using platform::GstStreamingPlayer;
using platform::StreamStatus;

// Holds the next Matroska demuxer in the middle of its tracks, once it has
// added `holdAt` pads, until this goes: the demuxer is still building what
// it read, as a slow machine's is, or one reading a slow source. It also
// notes the most pads any Matroska demuxer made meanwhile.
class DemuxerHeldInItsTracks {
public:
    explicit DemuxerHeldInItsTracks(int holdAt) : state_(std::make_unique<State>()) {
        state_->holdAt = holdAt;
        // The hook runs on GStreamer's pooled threads, which GLib hands the
        // state through its own (uninstrumented) hook list: the release here
        // and the acquire in the hook are what orders the state's set-up
        // before its use for the thread checker.
        published().store(state_.get(), std::memory_order_release);
        GstRuntime::shared();
        signal_ = g_signal_lookup("pad-added", GST_TYPE_ELEMENT);
        hook_ = g_signal_add_emission_hook(signal_, 0, &DemuxerHeldInItsTracks::padAdded, state_.get(), nullptr);
    }
    ~DemuxerHeldInItsTracks() {
        {
            std::lock_guard guard(state_->mutex);
            state_->released = true;
            state_->changed.notify_all();
        }
        g_signal_remove_emission_hook(signal_, hook_);
        // A hook running still holds the state: wait until it has left.
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] { return state_->inHook == 0; });
    }
    DemuxerHeldInItsTracks(const DemuxerHeldInItsTracks&) = delete;
    DemuxerHeldInItsTracks& operator=(const DemuxerHeldInItsTracks&) = delete;

    bool waitUntilHeld() {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, testsupport::realTimeBound(std::chrono::seconds(30)),
                                        [&] { return state_->held; });
    }
    int mostPadsMade() {
        std::lock_guard guard(state_->mutex);
        return state_->mostPads;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int holdAt = 0;
        int inHook = 0;
        int mostPads = 0;
        bool held = false;
        bool released = false;
    };
    static gboolean padAdded(GSignalInvocationHint*, guint, const GValue* values, gpointer data) {
        auto* state = static_cast<State*>(data);
        if (published().load(std::memory_order_acquire) != state) return TRUE;
        auto* element = GST_ELEMENT(g_value_get_object(&values[0]));
        GstElementFactory* factory = gst_element_get_factory(element);
        if (!factory || g_strcmp0(GST_OBJECT_NAME(factory), "matroskademux") != 0) return TRUE;
        std::unique_lock lock(state->mutex);
        state->mostPads = std::max(state->mostPads, int(element->numsrcpads));
        if (state->held || state->released || element->numsrcpads < state->holdAt) return TRUE;
        state->held = true;
        ++state->inHook;
        state->changed.notify_all();
        state->changed.wait(lock, [&] { return state->released; });
        --state->inHook;
        state->changed.notify_all();
        return TRUE;
    }

    static std::atomic<State*>& published() {
        static std::atomic<State*> state{nullptr};
        return state;
    }

    std::unique_ptr<State> state_;
    guint signal_ = 0;
    gulong hook_ = 0;
};

class SlowContainerTest : public testsupport::PlatformTest {
protected:
    std::string writeFile(const std::string& name, const std::string& bytes) {
        auto path = dataRoot / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::string addressOf(standin::StandinServer& server, const std::string& song, bool downloaded) {
        if (downloaded) return writeFile("song.mkv", song);
        server.route("GET", "/audio/song.mkv",
                     [song](const standin::LoggedRequest&) { return standin::Answer::text(song, "video/x-matroska"); });
        return server.url("audio/song.mkv");
    }
};

// A demuxer still building a song's tracks holds its pipeline's streaming
// thread, and a refused song's pipeline has still to be let go. Every call
// the main thread makes meanwhile (a tap's pause and play, a seek, stop,
// letting the stream go) returns without waiting for either: no state is
// handed to the pipeline on the caller's thread, and the caller never
// waits for the state lock. The busy demuxer is one of as many tracks as
// a song may have, held at its last pad (a song declaring one more is
// refused before its demuxer makes any pad, so it cannot be caught
// building); the refused song is one of thousands of tracks, and its
// demuxer makes no pad at all. As a stream and as a downloaded song.
TEST_F(SlowContainerTest, NoCallWaitsForADemuxerStillBuildingItsTracksNorForARefusedSong) {
    const int kBound = int(GstStreamingPlayer::kMaxOggStreams);
    struct Song {
        const char* what;
        std::string bytes;
        int holdAt;  // INT_MAX: never held, only watched
        bool refused;
    };
    const Song songs[] = {
        {"a demuxer held at its last track", audiotest::matroskaWithTracks(kBound), kBound, false},
        {"a song of thousands of tracks", audiotest::matroskaWithTracks(2000), INT_MAX, true},
    };
    struct Case {
        const char* what;
        bool downloaded;
    };
    for (const Song& song : songs) {
        for (const Case& c : {Case{"streamed", false}, Case{"a downloaded song", true}}) {
            SCOPED_TRACE(std::string(song.what) + ", " + c.what);
            standin::StandinServer server;
            const std::string address = addressOf(server, song.bytes, c.downloaded);
            const std::size_t waitsBefore = platform::WorkerSideMutex::mainThreadWaits();
            const auto caller = std::this_thread::get_id();
            std::atomic<int> statesOnTheCaller{0};
            auto stream = std::make_unique<GstStreamingPlayer>(address, GstRuntime::Output::Null);
            stream->setStateRequestObserver([&](GstStreamingPlayer::StateRequest) {
                if (std::this_thread::get_id() == caller) ++statesOnTheCaller;
            });
            auto recorder = std::make_unique<audiotest::StreamRecorder>(*stream);
            {
                // Let go before the stream on every way out: the demuxer goes on then.
                DemuxerHeldInItsTracks held(song.holdAt);
                stream->play();
                if (song.refused) {
                    ASSERT_TRUE(
                        recorder->waitFor(StreamStatus::Error, testsupport::realTimeBound(std::chrono::seconds(30))));
                    ASSERT_TRUE(stream->error());
                    EXPECT_NE(stream->error()->localizedDescription.find("streams"), std::string::npos);
                    EXPECT_EQ(held.mostPadsMade(), 0) << "the demuxer built tracks before the refusal";
                } else {
                    ASSERT_TRUE(held.waitUntilHeld());
                    EXPECT_FALSE(stream->error()) << "a song of as many tracks as the bound takes was refused";
                }
                stream->pause();
                stream->play();
                stream->setCurrentTime(1.0);
                stream->stop();
                EXPECT_EQ(stream->status(), StreamStatus::Idle);
                recorder.reset();
                stream.reset();
                EXPECT_EQ(statesOnTheCaller.load(), 0) << "a state was handed to the pipeline on the caller's thread";
                EXPECT_EQ(platform::WorkerSideMutex::mainThreadWaits(), waitsBefore);
            }
            platform::waitForPipelineTeardowns();
        }
    }
}

// Whether the process holds the file open (its source is not yet at NULL).
bool fileIsOpen(const std::filesystem::path& path) {
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code readError;
        if (std::filesystem::read_symlink(it->path(), readError) == path) return true;
    }
    return false;
}

// A song whose demuxer still builds its tracks, stopped (the user taps
// next), holds its own pipeline's worker in the teardown, and nothing else:
// the next song, played and stopped meanwhile, ends at once, its file let
// go, rather than playing on behind the first one's teardown for as long
// as that demuxer builds. The first song has as many tracks as a song may
// have, held at its last pad: one track more is refused before its
// demuxer makes a pad, and so never keeps it busy.
TEST_F(SlowContainerTest, ASongStoppedWhileAnEarlierOnesDemuxerStillBuildsEndsAtOnce) {
    const int kBound = int(GstStreamingPlayer::kMaxOggStreams);
    const std::string busy = writeFile("busy.mkv", audiotest::matroskaWithTracks(kBound));
    const std::filesystem::path next = dataRoot / "next.ogg";
    ASSERT_FALSE(audiotest::encodedOggSong(next, "vorbisenc", 50).empty());
    auto held = std::make_unique<DemuxerHeldInItsTracks>(kBound);
    {
        GstStreamingPlayer first(busy, GstRuntime::Output::Null);
        audiotest::StreamRecorder recorder(first);
        first.play();
        ASSERT_TRUE(held->waitUntilHeld());
        first.stop();
    }
    {
        GstStreamingPlayer song(next.string(), GstRuntime::Output::Null);
        audiotest::StreamRecorder recorder(song);
        song.play();
        ASSERT_TRUE(recorder.waitFor(StreamStatus::Playing, testsupport::realTimeBound(std::chrono::seconds(30))));
        ASSERT_TRUE(fileIsOpen(next));
        song.stop();
    }
    const auto deadline = std::chrono::steady_clock::now() + testsupport::realTimeBound(std::chrono::seconds(30));
    while (fileIsOpen(next) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(fileIsOpen(next)) << "the stopped song plays on behind the earlier one's teardown";
    held.reset();
    platform::waitForPipelineTeardowns();
}

// The largest container the bound passes: a song of 16 tracks plays to its
// end, as a stream and as a downloaded song.
TEST_F(SlowContainerTest, ASongOfAsManyTracksAsTheBoundTakesPlaysToItsEnd) {
    const std::string song = audiotest::matroskaWithTracks(int(GstStreamingPlayer::kMaxOggStreams));
    for (bool downloaded : {false, true}) {
        SCOPED_TRACE(downloaded ? "a downloaded song" : "streamed");
        standin::StandinServer server;
        GstStreamingPlayer stream(addressOf(server, song, downloaded), GstRuntime::Output::Null);
        audiotest::StreamRecorder recorder(stream);
        stream.play();
        EXPECT_TRUE(recorder.waitFor(StreamStatus::Finished, testsupport::realTimeBound(std::chrono::seconds(30))));
        EXPECT_FALSE(stream.error());
    }
}

}  // namespace
