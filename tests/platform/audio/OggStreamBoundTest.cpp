#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include "ChainedOgg.h"
#include "MatroskaTracks.h"
#include "OggPages.h"
#include "ProcessThreads.h"
#include "platform/audio/GstStreamingPlayer.h"
#include "platform/audio/PipelineTeardown.h"
#include "platform/audio/StreamRecorder.h"
#include "platform/services/TaggedAudio.h"
#include "standin/StandinServer.h"
#include "support/HeapMeasure.h"
#include "support/HeapPeakSampler.h"
#include "support/PlatformTest.h"
#include "support/RealTimeBound.h"

namespace {

using platform::GstRuntime;
using platform::GstStreamingPlayer;
using platform::StreamStatus;

using audiotest::threadsNow;

// The most threads the process ran at once while it lives, sampled every millisecond.
class ThreadPeakSampler {
public:
    ThreadPeakSampler() : start_(threadsNow()) {
        thread_ = std::thread([this] {
            while (!done_.load()) {
                peak_.store(std::max(peak_.load(), threadsNow()));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~ThreadPeakSampler() { stop(); }
    void stop() {
        if (!done_.exchange(true)) thread_.join();
    }
    std::size_t added() const { return peak_.load() > start_ ? peak_.load() - start_ : 0; }

private:
    std::size_t start_;
    std::atomic<std::size_t> peak_{0};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Whether this process holds the file open (the stream's source reads it until the pipeline is torn down).
bool fileIsOpen(const std::string& path) {
    std::error_code ec;
    const auto wanted = std::filesystem::weakly_canonical(path, ec);
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(it->path(), linkError) == wanted && !linkError) return true;
    }
    return false;
}

double threadCpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

class OggStreamBoundTest : public testsupport::PlatformTest {
protected:
    std::string realSong() {
        const auto path = dataRoot / "real.ogg";
        EXPECT_TRUE(servicestest::writeOggVorbis(path, {}));
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string writeFile(const std::string& name, const std::string& bytes) {
        auto path = dataRoot / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
};

// A song's file or stream that opens thousands of logical Ogg streams (each
// a single page of 58 or 47 bytes) is refused as it is read: the demuxer
// never builds more than the bound's streams, and playbin never gives them
// a queue thread and a decoder each. Without the bound, 2,000 streams start
// about 2,000 threads and hold hundreds of megabytes, as a stream and as a
// downloaded song alike.
TEST_F(OggStreamBoundTest, ASongOpeningThousandsOfStreamsIsRefusedBeforeTheyAreBuilt) {
    const std::string song = realSong();
    ASSERT_FALSE(song.empty());
    struct Case {
        const char* what;
        std::string identification;
        bool downloaded;
    };
    const Case cases[] = {
        {"Vorbis streams, streamed", audiotest::vorbisIdentification(), false},
        {"Opus streams, streamed", audiotest::opusIdentification(), false},
        {"Vorbis streams, a downloaded song", audiotest::vorbisIdentification(), true},
        {"Opus streams, a downloaded song", audiotest::opusIdentification(), true},
    };
    constexpr int kStreams = 2000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string hostile = audiotest::songOpeningManyStreams(song, kStreams, c.identification);
        standin::StandinServer server;
        server.route("GET", "/audio/many.ogg",
                     [&](const standin::LoggedRequest&) { return standin::Answer::text(hostile, "audio/ogg"); });
        const std::string address = c.downloaded ? writeFile("many.ogg", hostile) : server.url("audio/many.ogg");
        testsupport::HeapPeakSampler heap;
        ThreadPeakSampler threads;
        const double cpuBefore = threadCpuMilliseconds();
        {
            GstStreamingPlayer stream(address, GstRuntime::Output::Null);
            audiotest::StreamRecorder recorder(stream);
            stream.play();
            EXPECT_TRUE(recorder.waitFor(StreamStatus::Error, testsupport::realTimeBound(std::chrono::seconds(60))));
            ASSERT_TRUE(stream.error());
            EXPECT_NE(stream.error()->localizedDescription.find("streams"), std::string::npos) << stream.error()->localizedDescription;
            stream.stop();
        }
        const double cpu = threadCpuMilliseconds() - cpuBefore;
        platform::waitForPipelineTeardowns();
        threads.stop();
        heap.stop();
        std::cout << "[ figures ] " << c.what << ": " << hostile.size() << " bytes, " << threads.added()
                  << " threads added at most, peak heap " << heap.bytes() << " bytes, the caller's CPU " << cpu
                  << " ms\n";
        EXPECT_LE(threads.added(), 48u);
        EXPECT_LE(heap.bytes(), std::size_t(32) << 20);
    }
}

// Another container the decoding bin accepts builds a pad for each of its
// tracks from some 60 bytes each, and each pad linked starts a queue thread
// and a decoder: a Matroska file of 500 tracks (30 KB) started over 500
// threads. Its pads past the bound are never linked and the song is
// refused; a file of one track still plays to its end.
TEST_F(OggStreamBoundTest, AContainerOfManyTracksIsRefusedBeforeTheyAreLinked) {
    const std::string path = writeFile("many.mkv", audiotest::matroskaWithTracks(500));
    ThreadPeakSampler threads;
    {
        GstStreamingPlayer stream(path, GstRuntime::Output::Null);
        audiotest::StreamRecorder recorder(stream);
        stream.play();
        EXPECT_TRUE(recorder.waitFor(StreamStatus::Error, testsupport::realTimeBound(std::chrono::seconds(60))));
        ASSERT_TRUE(stream.error());
        EXPECT_NE(stream.error()->localizedDescription.find("streams"), std::string::npos);
        stream.stop();
    }
    platform::waitForPipelineTeardowns();
    threads.stop();
    std::cout << "[ figures ] 500 Matroska tracks: " << threads.added() << " threads added at most\n";
    EXPECT_LE(threads.added(), 48u);

    const std::string one = writeFile("one.mkv", audiotest::matroskaWithTracks(1));
    GstStreamingPlayer stream(one, GstRuntime::Output::Null);
    audiotest::StreamRecorder recorder(stream);
    stream.play();
    EXPECT_TRUE(recorder.waitFor(StreamStatus::Finished));
    EXPECT_FALSE(stream.error());
}

// A song of one stream still plays to its end.
TEST_F(OggStreamBoundTest, AnOggSongWithinTheBoundPlaysToItsEnd) {
    const std::string path = writeFile("song.ogg", realSong());
    GstStreamingPlayer stream(path, GstRuntime::Output::Null);
    audiotest::StreamRecorder recorder(stream);
    stream.play();
    ASSERT_TRUE(recorder.waitFor(StreamStatus::Finished));
    EXPECT_FALSE(stream.error());
}

// A chained file (a radio recording, an album in one file) is links one
// after another, each its own stream: what plays at once is one link, and
// a file of any number of links plays through every one of them, streamed,
// as a downloaded song (its path) and as a local file (its file address),
// Vorbis and Opus alike. Each link lasts 0.2 s and the sink keeps real-time
// pace, so a stream that stopped after its first links ends early.
TEST_F(OggStreamBoundTest, AChainedSongOfManyLinksPlaysThroughEveryLink) {
    constexpr int kLinks = 20;
    constexpr double kLinkSeconds = 0.2;
    for (const char* encoder : {"vorbisenc", "opusenc"}) {
        const std::string song = audiotest::encodedOggSong(dataRoot / "link.ogg", encoder, 2);
        ASSERT_FALSE(song.empty()) << encoder;
        const std::string chain = audiotest::chainOf(song, kLinks);
        const std::string path = writeFile("chain.ogg", chain);
        standin::StandinServer server;
        server.route("GET", "/audio/chain.ogg",
                     [&](const standin::LoggedRequest&) { return standin::Answer::text(chain, "audio/ogg"); });
        const std::pair<const char*, std::string> addresses[] = {
            {"streamed", server.url("audio/chain.ogg")},
            {"a downloaded song", path},
            {"a local file", GstStreamingPlayer::uriFor(path)},
        };
        for (const auto& [what, address] : addresses) {
            SCOPED_TRACE(std::string(encoder) + ", " + what);
            GstStreamingPlayer stream(address, GstRuntime::Output::Null);
            audiotest::StreamRecorder recorder(stream);
            const auto start = std::chrono::steady_clock::now();
            stream.play();
            const auto deadline = start + testsupport::realTimeBound(std::chrono::seconds(60));
            while (!recorder.waitFor(StreamStatus::Finished, std::chrono::milliseconds(10)) &&
                   stream.status() != StreamStatus::Error && std::chrono::steady_clock::now() < deadline) {
            }
            EXPECT_EQ(stream.status(), StreamStatus::Finished);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_FALSE(stream.error()) << stream.error()->localizedDescription;
            std::cout << "[ figures ] " << encoder << ", " << what << ": " << kLinks << " links, " << chain.size()
                      << " bytes, finished after " << seconds << " s\n";
            EXPECT_GE(seconds, 0.9 * kLinks * kLinkSeconds) << "the stream ended before its last links";
            stream.stop();
        }
    }
}

// The largest file the bound must take: one link of as many streams as the
// bound, each a real Vorbis stream (a Matroska file of as many tracks, the
// bound on another demuxer's pads), plays to its end; one stream more is
// refused.
TEST_F(OggStreamBoundTest, ALinkOfAsManyStreamsAsTheBoundPlaysAndOneMoreIsRefused) {
    constexpr int kMost = int(GstStreamingPlayer::kMaxOggStreams);
    struct Case {
        const char* what;
        std::string bytes;
        bool plays;
    };
    const Case cases[] = {
        {"an Ogg link of the most streams", audiotest::encodedOggSong(dataRoot / "most.ogg", "vorbisenc", 2, kMost),
         true},
        {"an Ogg link of one stream more",
         audiotest::encodedOggSong(dataRoot / "more.ogg", "vorbisenc", 2, kMost + 1), false},
        {"a Matroska file of the most tracks", audiotest::matroskaWithTracks(kMost), true},
        {"a Matroska file of one track more", audiotest::matroskaWithTracks(kMost + 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.empty());
        GstStreamingPlayer stream(writeFile("song", c.bytes), GstRuntime::Output::Null);
        audiotest::StreamRecorder recorder(stream);
        stream.play();
        EXPECT_TRUE(recorder.waitFor(c.plays ? StreamStatus::Finished : StreamStatus::Error,
                                     testsupport::realTimeBound(std::chrono::seconds(60))));
        EXPECT_EQ(bool(stream.error()), !c.plays) << (stream.error() ? stream.error()->localizedDescription : "");
        stream.stop();
    }
}

// A refusal ends the demuxer's work at once: the read in which a link opens
// too many streams fails, and the demuxer neither asks for it again nor
// goes on without it. Here the fourth link of a chained file opens 2,000
// streams; played from a file (and streamed, through the download buffer,
// which the demuxer pulls from too), the demuxer meets it while it looks for
// its links' bounds, before it plays any. A read merely dropped there was
// taken as the file's end and the demuxer sought again without end, without
// reading (minutes of CPU); the refusal's change to READY, which stops the
// demuxer's thread, waited for it, and the stream never said it was refused.
// So the test waits for the refusal to be said (the demuxer's thread has
// stopped by then) and counts the reads answered with it: one.
TEST_F(OggStreamBoundTest, ARefusedLinkEndsTheDemuxersWorkAtOnce) {
    const std::string song = audiotest::encodedOggSong(dataRoot / "link.ogg", "vorbisenc", 2);
    ASSERT_FALSE(song.empty());
    const std::string hostile =
        audiotest::chainOf(song, 3) +
        audiotest::songOpeningManyStreams(audiotest::withSerial(song, 0x5eed), 2000, audiotest::vorbisIdentification()) +
        audiotest::chainOf(song, 2);
    standin::StandinServer server;
    server.route("GET", "/audio/hostile.ogg",
                 [&](const standin::LoggedRequest&) { return standin::Answer::text(hostile, "audio/ogg"); });
    const std::pair<const char*, std::string> addresses[] = {
        {"from a file", writeFile("hostile.ogg", hostile)},
        {"streamed", server.url("audio/hostile.ogg")},
    };
    for (const auto& [what, address] : addresses) {
        SCOPED_TRACE(what);
        GstStreamingPlayer stream(address, GstRuntime::Output::Null);
        audiotest::StreamRecorder recorder(stream);
        stream.play();
        ASSERT_TRUE(recorder.waitFor(StreamStatus::Error, testsupport::realTimeBound(std::chrono::seconds(60))))
            << "the refusal never ended the demuxer's work; reads refused: " << stream.refusedOggReads();
        ASSERT_TRUE(stream.error());
        EXPECT_NE(stream.error()->localizedDescription.find("streams"), std::string::npos);
        stream.stop();
        platform::waitForPipelineTeardowns();
        std::cout << "[ figures ] a chain with a link of 2,000 streams, " << what << ": " << stream.refusedOggReads()
                  << " reads refused\n";
        EXPECT_EQ(stream.refusedOggReads(), 1u) << "the demuxer asked again after the refusal";
    }
}

// A demuxer that pulls (a file, or the download buffer of a stream) scans
// the whole chain for its links' bounds and keeps every link's streams while
// it plays: a file of thousands of tiny links, each within the bound, held
// some 35 KB a link (hundreds of MB, and GB for a 48 MB file, scanned for
// minutes). Pulled, the streams begun anywhere in the file are bounded: one
// past the held bound is refused, and the refusal leaves nothing of the
// file behind. The file is judged whole once a read shows its second link,
// before the demuxer's scan builds the links' state: refused later in its
// scan, the demuxer dropped every link it had built unreleased, some 140 MB
// a refusal.
TEST_F(OggStreamBoundTest, AFileOfMoreLinksThanAPullingDemuxerMayHoldIsRefused) {
    const std::string song = audiotest::encodedOggSong(dataRoot / "link.ogg", "opusenc", 1);
    ASSERT_FALSE(song.empty());
    const std::string hostile = audiotest::chainOf(song, int(platform::OggStreamCount::kMaxHeldStreams) + 1);
    standin::StandinServer server;
    server.route("GET", "/audio/links.ogg",
                 [&](const standin::LoggedRequest&) { return standin::Answer::text(hostile, "audio/ogg"); });
    const std::pair<const char*, std::string> addresses[] = {
        {"from a file", writeFile("links.ogg", hostile)},
        {"streamed", server.url("audio/links.ogg")},
    };
    for (const auto& [what, address] : addresses) {
        SCOPED_TRACE(what);
        GstStreamingPlayer stream(address, GstRuntime::Output::Null);
        audiotest::StreamRecorder recorder(stream);
        stream.play();
        // Thousands of links scanned on a streaming thread for each: at a
        // load of 90 on eight cores the file's case took longer than 120 s
        // (35 s at 60, under 8 s of the process's CPU).
        ASSERT_TRUE(recorder.waitFor(StreamStatus::Error, testsupport::realTimeBound(std::chrono::seconds(300))))
            << "the chain played on, its links' streams all kept";
        ASSERT_TRUE(stream.error());
        EXPECT_NE(stream.error()->localizedDescription.find("streams"), std::string::npos);
        EXPECT_EQ(stream.refusedOggReads(), 1u);
        stream.stop();
        platform::waitForPipelineTeardowns();
    }
    // The longest chain a pulling demuxer may hold plays: judged whole
    // within the bound, its scan goes on and its first link is heard.
    {
        const std::string longest = writeFile("longest.ogg", audiotest::chainOf(song, int(platform::OggStreamCount::kMaxHeldStreams)));
        GstStreamingPlayer stream(longest, GstRuntime::Output::Null);
        audiotest::StreamRecorder recorder(stream);
        stream.play();
        EXPECT_TRUE(recorder.waitFor(StreamStatus::Playing, testsupport::realTimeBound(std::chrono::seconds(300))));
        EXPECT_FALSE(stream.error());
        EXPECT_EQ(stream.refusedOggReads(), 0u);
        stream.stop();
        platform::waitForPipelineTeardowns();
    }
    if (testsupport::heapIsMeasured()) {
        const std::size_t heap = testsupport::heapInUse();
        for (int again = 0; again < 3; ++again) {
            GstStreamingPlayer stream(addresses[0].second, GstRuntime::Output::Null);
            audiotest::StreamRecorder recorder(stream);
            stream.play();
            ASSERT_TRUE(recorder.waitFor(StreamStatus::Error, testsupport::realTimeBound(std::chrono::seconds(300))));
            stream.stop();
        }
        platform::waitForPipelineTeardowns();
        std::cout << "[ figures ] three more refusals of the file: the heap from " << heap << " to "
                  << testsupport::heapInUse() << " bytes\n";
        EXPECT_LE(testsupport::heapInUse(), heap + (std::size_t(8) << 20)) << "a refusal left the demuxer's links";
    }
}

// Tearing a pipeline down joins every streaming thread it started: the
// thread that stops or lets go of a stream (the main one, in the program)
// leaves that to the teardown worker. With the worker held, the stream's
// source still holds its file when stop() and the destructor have returned,
// and lets it go once the worker runs; its threads end then.
TEST_F(OggStreamBoundTest, StoppingAStreamLeavesItsTeardownToAWorker) {
    const std::string song = realSong();
    constexpr int kStreams = 200;
    // The bound lifted, so that the pipeline builds a thread for each stream.
    const std::string path =
        writeFile("many.ogg", audiotest::songOpeningManyStreams(song, kStreams, audiotest::vorbisIdentification()));
    const std::size_t before = threadsNow();
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, released = false;
    double cpu = 0;
    {
        GstStreamingPlayer stream(path, GstRuntime::Output::Null, platform::kMaxSongFileBytes, 100000);
        stream.play();
        const auto deadline = std::chrono::steady_clock::now() + testsupport::realTimeBound(std::chrono::seconds(60));
        // Most of the streams' threads running (others of the process may come and go meanwhile).
        while (threadsNow() < before + kStreams * 3 / 4 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GE(threadsNow(), before + kStreams * 3 / 4);
        ASSERT_TRUE(fileIsOpen(path));
        platform::runOnTeardownWorker([&] {
            std::unique_lock lock(mutex);
            held = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        });
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return held; });
        }
        const double cpuBefore = threadCpuMilliseconds();
        stream.stop();
        cpu = threadCpuMilliseconds() - cpuBefore;
    }
    const std::size_t afterStop = threadsNow();
    const bool openAfterStop = fileIsOpen(path);
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    platform::waitForPipelineTeardowns();
    std::cout << "[ figures ] " << kStreams << " streams: " << afterStop - before
              << " threads left when stop returned, the caller's CPU in stop " << cpu << " ms\n";
    EXPECT_TRUE(openAfterStop) << "the caller tore the pipeline down itself";
    EXPECT_FALSE(fileIsOpen(path));
    // Their threads end once the worker has run (GLib lets its pool's threads go on their own).
    const auto deadline = std::chrono::steady_clock::now() + testsupport::realTimeBound(std::chrono::seconds(30));
    while (threadsNow() >= before + kStreams / 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_LT(threadsNow(), before + kStreams / 4);
}

}  // namespace
