#include <gtest/gtest.h>

#include <gst/gst.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ChainedOgg.h"
#include "StreamRecorder.h"
#include "platform/audio/GstStreamingPlayer.h"
#include "platform/audio/SongFileLimit.h"
#include "platform/audio/StreamBufferFiles.h"
#include "standin/StandinServer.h"
#include "support/PlatformTest.h"

namespace {

using platform::GstRuntime;
using platform::GstStreamingPlayer;
using platform::StreamStatus;

// What this process holds on the disk for streams: its nameless buffer
// files, found among its open files by the folder they were made in.
std::int64_t streamBufferDiskUse() {
    const std::string folder = platform::StreamBufferFiles::folder().string();
    std::int64_t total = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        const auto target = std::filesystem::read_symlink(entry.path(), linkError).string();
        if (linkError || target.rfind(folder, 0) != 0) continue;
        struct stat info {};
        if (::stat(entry.path().c_str(), &info) == 0) total += std::int64_t(info.st_blocks) * 512;
    }
    return total;
}

class StreamDiskBoundTest : public testsupport::PlatformTest {};

// Keeps the reports that could refuse a stream (buffering, duration,
// preroll done and the read count's own word) from the bus of the next
// playbin that sets up its source, until stopped: the test then hands the
// stream a report of its own, which is the first to find it too large.
class RefusingReportsHeld {
public:
    RefusingReportsHeld() {
        platform::GstRuntime::shared();  // GStreamer set up
        GstElement* probe = gst_element_factory_make("playbin", nullptr);
        signal_ = g_signal_lookup("source-setup", G_OBJECT_TYPE(probe));
        gst_object_unref(probe);
        hook_ = g_signal_add_emission_hook(signal_, 0, &RefusingReportsHeld::sourceSetUp, state_.get(), nullptr);
    }
    ~RefusingReportsHeld() {
        g_signal_remove_emission_hook(signal_, hook_);
        std::lock_guard guard(state_->mutex);
        if (!state_->bus) return;
        gst_bus_set_sync_handler(state_->bus, nullptr, nullptr, nullptr);
        gst_object_unref(state_->bus);
        gst_object_unref(state_->pipeline);
    }
    RefusingReportsHeld(const RefusingReportsHeld&) = delete;
    RefusingReportsHeld& operator=(const RefusingReportsHeld&) = delete;

    // The bytes the playing pipeline says its stream holds, once it knows.
    std::int64_t announcedBytes() {
        GstElement* pipeline = nullptr;
        {
            std::lock_guard guard(state_->mutex);
            if (!state_->pipeline) return 0;
            pipeline = GST_ELEMENT(gst_object_ref(state_->pipeline));
        }
        gint64 size = 0;
        if (!gst_element_query_duration(pipeline, GST_FORMAT_BYTES, &size)) size = 0;
        gst_object_unref(pipeline);
        return size;
    }

private:
    struct State {
        std::mutex mutex;
        GstElement* pipeline = nullptr;
        GstBus* bus = nullptr;
    };
    static gboolean sourceSetUp(GSignalInvocationHint*, guint, const GValue* values, gpointer data) {
        auto* state = static_cast<State*>(data);
        auto* pipeline = GST_ELEMENT(g_value_get_object(&values[0]));
        std::lock_guard guard(state->mutex);
        if (state->pipeline) return TRUE;
        state->pipeline = GST_ELEMENT(gst_object_ref(pipeline));
        state->bus = gst_element_get_bus(pipeline);
        gst_bus_set_sync_handler(state->bus, &RefusingReportsHeld::held, state->pipeline, nullptr);
        return TRUE;
    }
    static GstBusSyncReply held(GstBus*, GstMessage* message, gpointer pipeline) {
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_BUFFERING:
            case GST_MESSAGE_DURATION_CHANGED:
            case GST_MESSAGE_ASYNC_DONE: return GST_BUS_DROP;
            // The read count's word comes from the source; the stream's own
            // (the wake of its end) from the pipeline, and passes.
            case GST_MESSAGE_APPLICATION:
                return GST_MESSAGE_SRC(message) == GST_OBJECT(pipeline) ? GST_BUS_PASS : GST_BUS_DROP;
            default: return GST_BUS_PASS;
        }
    }

    std::unique_ptr<State> state_ = std::make_unique<State>();
    guint signal_ = 0;
    gulong hook_ = 0;
};

// The wait for a stream's bytes to reach the limit: 48 MB through the stand-in.
const auto kUpToTheLimit =
    testsupport::realTimeBound(std::chrono::duration<double>(testsupport::kLargeWorkWaitSeconds));

// A song larger than a song may be (a WAV whose header claims 4 GB) is
// refused with its own error, having held no more than a song's limit on the
// disk, and its transfer ends, whether it announces its length or not. One
// sent with a length of 1.5 GB is refused for what it announces; one without
// a length (chunked), for what its source has read once that passes the limit.
TEST_F(StreamDiskBoundTest, ASongLargerThanTheLimitIsRefusedWithOrWithoutALength) {
    struct Case {
        const char* what;
        standin::Failure failure;
    };
    const Case cases[] = {
        {"announcing 1.5 GB", standin::Failure::OversizedSong},
        {"without a length", standin::Failure::EndlessSong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        standin::StandinServer server;
        server.fail("/audio/huge.wav", c.failure);
        GstStreamingPlayer stream(server.url("audio/huge.wav"), GstRuntime::Output::Null);
        audiotest::StreamRecorder recorder(stream);
        stream.play();
        std::int64_t most = 0;
        const auto deadline = std::chrono::steady_clock::now() + kUpToTheLimit;
        bool refused = false;
        while (!(refused = recorder.waitFor(StreamStatus::Error, std::chrono::milliseconds(2))) &&
               std::chrono::steady_clock::now() < deadline)
            most = std::max(most, streamBufferDiskUse());
        ASSERT_TRUE(refused);
        EXPECT_LE(most, platform::kMaxSongFileBytes);
        ASSERT_TRUE(stream.error());
        EXPECT_EQ(stream.error()->code, platform::kStreamTooLargeErrorCode);
        EXPECT_EQ(stream.status(), StreamStatus::Error);
        EXPECT_LE(streamBufferDiskUse(), platform::kMaxSongFileBytes);
        // The stream hangs up: nothing more is fetched.
        EXPECT_TRUE(server.waitUntilNoSongIsSent(kUpToTheLimit));
        const auto sent = server.songBytesSent();
        EXPECT_LT(sent, std::size_t(platform::kMaxSongFileBytes) + 16u * 1024 * 1024);
    }
}

// The largest song the limit takes: one exactly at the limit plays to its
// end, streamed with its length (both the length it announces and the bytes
// its source reads are at the limit, not past it); one byte more is refused
// as too large. The limit is lowered to the song's size for the test.
TEST_F(StreamDiskBoundTest, ASongExactlyAtTheLimitPlaysAndOneByteMoreIsRefused) {
    const std::string song = audiotest::encodedOggSong(dataRoot / "song.ogg", "vorbisenc", 3);
    ASSERT_FALSE(song.empty());
    standin::StandinServer server;
    server.route("GET", "/audio/song.ogg",
                 [&](const standin::LoggedRequest&) { return standin::Answer::text(song, "audio/ogg"); });
    const std::int64_t size = std::int64_t(song.size());
    for (const std::int64_t limit : {size, size - 1}) {
        SCOPED_TRACE("a limit of " + std::to_string(limit) + " bytes for a song of " + std::to_string(size));
        GstStreamingPlayer stream(server.url("audio/song.ogg"), GstRuntime::Output::Null, limit);
        audiotest::StreamRecorder recorder(stream);
        stream.play();
        const bool plays = limit == size;
        EXPECT_TRUE(recorder.waitFor(plays ? StreamStatus::Finished : StreamStatus::Error, kUpToTheLimit));
        if (plays) {
            EXPECT_FALSE(stream.error()) << stream.error()->localizedDescription;
        } else {
            ASSERT_TRUE(stream.error());
            EXPECT_EQ(stream.error()->code, platform::kStreamTooLargeErrorCode);
        }
        stream.stop();
    }
}

// A song that announces less than it sends (8 MB announced, silence sent
// on past it for as long as the client reads) is kept on the disk within
// the limit while it plays: what it announced arrives, nothing past it.
TEST_F(StreamDiskBoundTest, ASongSendingMoreThanItAnnouncesKeepsItsDiskUseWithinTheLimit) {
    const auto announced = std::int64_t(standin::kUnderstatedSongBytes);
    // The buffer file is written through a stdio buffer: its last bytes may stay there.
    const std::int64_t slack = 64 * 1024;
    standin::StandinServer server;
    server.fail("/audio/understated.wav", standin::Failure::UnderstatedSong);
    GstStreamingPlayer stream(server.url("audio/understated.wav"), GstRuntime::Output::Null);
    audiotest::StreamRecorder recorder(stream);
    stream.play();
    std::int64_t most = 0;
    const auto deadline = std::chrono::steady_clock::now() + kUpToTheLimit;
    // Until what it announced is on the disk, or the stream fails.
    while (most < announced - slack && !recorder.waitFor(StreamStatus::Error, std::chrono::milliseconds(2)) &&
           std::chrono::steady_clock::now() < deadline)
        most = std::max(most, streamBufferDiskUse());
    EXPECT_GE(most, announced - slack);
    EXPECT_LE(most, platform::kMaxSongFileBytes);
    EXPECT_LE(most, announced + slack) << "nothing past what it announced is kept";
    EXPECT_NE(stream.status(), StreamStatus::Error);
}

// A refused stream is over for good: buffering reports that come after the
// refusal (GStreamer's queue still reporting as it empties) neither fetch
// it again, nor change what it said, nor say anything new.
TEST_F(StreamDiskBoundTest, BufferingReportsAfterARefusalChangeNothing) {
    standin::StandinServer server;
    server.fail("/audio/huge.wav", standin::Failure::OversizedSong);
    GstStreamingPlayer stream(server.url("audio/huge.wav"), GstRuntime::Output::Null);
    std::mutex mutex;
    std::vector<int> statesAsked;
    stream.setStateRequestObserver([&](GstStreamingPlayer::StateRequest request) {
        std::lock_guard guard(mutex);
        statesAsked.push_back(request.state);
    });
    audiotest::StreamRecorder recorder(stream);
    stream.play();
    ASSERT_TRUE(recorder.waitFor(StreamStatus::Error, kUpToTheLimit));
    ASSERT_TRUE(stream.error());
    ASSERT_EQ(stream.error()->code, platform::kStreamTooLargeErrorCode);
    const auto statuses = recorder.statuses();
    const auto ratios = recorder.ratios();
    const double ratio = stream.bufferingRatio();
    const auto asked = [&] {
        std::lock_guard guard(mutex);
        return statesAsked;
    }();

    for (int percent : {10, 100, 0}) {
        SCOPED_TRACE(percent);
        GstMessage* report = gst_message_new_buffering(nullptr, percent);
        stream.handleBusMessage(report);
        gst_message_unref(report);
        EXPECT_EQ(stream.status(), StreamStatus::Error);
        ASSERT_TRUE(stream.error());
        EXPECT_EQ(stream.error()->code, platform::kStreamTooLargeErrorCode);
        EXPECT_EQ(stream.bufferingRatio(), ratio);
    }
    EXPECT_EQ(recorder.statuses(), statuses);
    EXPECT_EQ(recorder.ratios(), ratios);
    std::lock_guard guard(mutex);
    EXPECT_EQ(statesAsked, asked) << "no state is asked of the pipeline again";
}

// The report that finds the stream too large refuses it and says nothing
// after the refusal: a buffering report that refuses is not also taken as
// the queue running low (a refused stream said "buffering" after its error).
TEST_F(StreamDiskBoundTest, ABufferingReportThatRefusesTheStreamSaysNothingAfterTheRefusal) {
    standin::StandinServer server;
    server.fail("/audio/huge.wav", standin::Failure::OversizedSong);
    RefusingReportsHeld held;
    GstStreamingPlayer stream(server.url("audio/huge.wav"), GstRuntime::Output::Null);
    audiotest::StreamRecorder recorder(stream);
    stream.play();
    const auto until = std::chrono::steady_clock::now() + kUpToTheLimit;
    // The size is asked of the pipeline again at the report; while its
    // elements still change state a query can go unanswered, so the report
    // waits until the size has been answered several times in a row.
    int answeredInARow = 0;
    while (answeredInARow < 10 && std::chrono::steady_clock::now() < until) {
        answeredInARow = held.announcedBytes() > platform::kMaxSongFileBytes ? answeredInARow + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(held.announcedBytes(), platform::kMaxSongFileBytes) << "the pipeline never learnt the song's size";
    ASSERT_NE(stream.status(), StreamStatus::Error) << "refused before the report";

    GstMessage* report = gst_message_new_buffering(nullptr, 10);
    stream.handleBusMessage(report);
    gst_message_unref(report);
    EXPECT_EQ(stream.status(), StreamStatus::Error);
    ASSERT_TRUE(stream.error());
    EXPECT_EQ(stream.error()->code, platform::kStreamTooLargeErrorCode);
    const auto statuses = recorder.statuses();
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), StreamStatus::Error) << "a status was said after the refusal";
}

}  // namespace
