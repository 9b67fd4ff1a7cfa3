#include <gtest/gtest.h>

#include <gst/gst.h>

#include <atomic>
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
// it read, as one of a hundred thousand tracks is for minutes.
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

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int holdAt = 0;
        int inHook = 0;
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

// A Matroska song of thousands of tracks: its demuxer builds a pad for each
// (a hundred thousand take minutes of CPU), long after the bound on pads
// was passed. The refusal is said while the demuxer still builds, and every
// call the main thread makes meanwhile (a tap's pause and play, a seek,
// stop, letting the stream go) returns without waiting for it: no state is
// handed to the pipeline on the caller's thread, and the caller never
// waits for the state lock. Its work ends on the worker once the demuxer
// lets go, as a stream and as a downloaded song.
TEST_F(SlowContainerTest, ASongWhoseDemuxerKeepsBuildingIsRefusedAndNoCallWaitsForIt) {
    constexpr int kTracks = 2000;
    constexpr int kHeldAt = 40;  // past the bound of 16 open streams
    const std::string hostile = audiotest::matroskaWithTracks(kTracks);
    struct Case {
        const char* what;
        bool downloaded;
    };
    for (const Case& c : {Case{"streamed", false}, Case{"a downloaded song", true}}) {
        SCOPED_TRACE(c.what);
        standin::StandinServer server;
        const std::string address = addressOf(server, hostile, c.downloaded);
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
            DemuxerHeldInItsTracks held(kHeldAt);
            stream->play();
            ASSERT_TRUE(held.waitUntilHeld());
            ASSERT_TRUE(recorder->waitFor(StreamStatus::Error, testsupport::realTimeBound(std::chrono::seconds(30))))
                << "the refusal waited for the demuxer";
            ASSERT_TRUE(stream->error());
            EXPECT_NE(stream->error()->localizedDescription.find("streams"), std::string::npos);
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

// A refused song whose demuxer still builds its tracks holds its own
// pipeline's worker, and nothing else: the next song, played and stopped
// meanwhile (the user taps next), ends at once, its file let go, rather
// than playing on behind the first one's teardown for as long as that
// demuxer builds.
TEST_F(SlowContainerTest, ASongStoppedWhileARefusedOnesDemuxerStillBuildsEndsAtOnce) {
    const std::string hostile = writeFile("hostile.mkv", audiotest::matroskaWithTracks(2000));
    const std::filesystem::path next = dataRoot / "next.ogg";
    ASSERT_FALSE(audiotest::encodedOggSong(next, "vorbisenc", 50).empty());
    auto held = std::make_unique<DemuxerHeldInItsTracks>(40);
    {
        GstStreamingPlayer refused(hostile, GstRuntime::Output::Null);
        audiotest::StreamRecorder recorder(refused);
        refused.play();
        ASSERT_TRUE(held->waitUntilHeld());
        ASSERT_TRUE(recorder.waitFor(StreamStatus::Error, testsupport::realTimeBound(std::chrono::seconds(30))));
        refused.stop();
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
    EXPECT_FALSE(fileIsOpen(next)) << "the stopped song plays on behind the refused one's teardown";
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
