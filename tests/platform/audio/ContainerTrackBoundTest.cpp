#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "EncodedSong.h"
#include "MatroskaTracks.h"
#include "Mp4Boxes.h"
#include "ProcessThreads.h"
#include "platform/audio/ContainerTrackCount.h"
#include "platform/audio/GstStreamingPlayer.h"
#include "platform/audio/PipelineTeardown.h"
#include "platform/audio/StreamRecorder.h"
#include "standin/StandinServer.h"
#include "support/PlatformTest.h"
#include "support/RealTimeBound.h"

namespace {

using platform::GstRuntime;
using platform::GstStreamingPlayer;
using platform::StreamStatus;

using audiotest::threadsNow;

// The CPU time the whole process has spent, every thread's.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class ContainerTrackBoundTest : public testsupport::PlatformTest {
protected:
    std::string writeFile(const std::string& name, const std::string& bytes) {
        auto path = dataRoot / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    // Plays the address until it ends or is refused: the error, if any.
    std::optional<platform::Error> play(const std::string& address) {
        GstStreamingPlayer stream(address, GstRuntime::Output::Null);
        audiotest::StreamRecorder recorder(stream);
        stream.play();
        const auto deadline = std::chrono::steady_clock::now() + testsupport::realTimeBound(std::chrono::seconds(60));
        while (!recorder.waitFor(StreamStatus::Finished, std::chrono::milliseconds(10)) &&
               stream.status() != StreamStatus::Error && std::chrono::steady_clock::now() < deadline) {
        }
        EXPECT_TRUE(stream.status() == StreamStatus::Finished || stream.status() == StreamStatus::Error) << address;
        auto error = stream.error();
        stream.stop();
        return error;
    }
};

// A Matroska or MP4 song declaring 100 000 tracks (a few MB of repeated
// track headers) is refused in the read that declares one track more than
// a song may have: its demuxer never builds the list, so the song costs
// nothing once refused, however often it is tried. So is a Matroska song
// whose tracks the demuxer reaches out of the walk's order: named by a
// SeekHead inside a Void, or past a Void the demuxer skips in 32 bits. Without the count the
// demuxer built every track after the refusal (its pads were only left
// unlinked): tens of seconds of CPU a try, memory rising, its thread still
// running when the user had left.
TEST_F(ContainerTrackBoundTest, ASongDeclaringThousandsOfTracksIsRefusedBeforeTheDemuxerBuildsThem) {
    constexpr int kTracks = 100000;
    const std::string matroska = audiotest::matroskaWithTracks(kTracks);
    const std::string mp4 = audiotest::mp4WithTracks(kTracks);
    // Tracks the walk from element to element does not meet: named by a
    // SeekHead inside a Void, and past a Void whose size the demuxer skips
    // in 32 bits.
    const std::string hidden = audiotest::matroskaTracksHiddenInAVoid(kTracks);
    const std::string past4GiB = audiotest::matroskaTracksAfterAVoidOf4GiB(kTracks);
    standin::StandinServer server;
    server.route("GET", "/audio/hidden.mkv",
                 [&](const standin::LoggedRequest&) { return standin::Answer::text(hidden, "video/x-matroska"); });
    server.route("GET", "/audio/past4GiB.mkv",
                 [&](const standin::LoggedRequest&) { return standin::Answer::text(past4GiB, "video/x-matroska"); });
    server.route("GET", "/audio/many.mkv",
                 [&](const standin::LoggedRequest&) { return standin::Answer::text(matroska, "video/x-matroska"); });
    server.route("GET", "/audio/many.m4a",
                 [&](const standin::LoggedRequest&) { return standin::Answer::text(mp4, "audio/mp4"); });
    const std::pair<const char*, std::string> songs[] = {
        {"Matroska, a file", writeFile("many.mkv", matroska)},
        {"Matroska, streamed", server.url("audio/many.mkv")},
        {"MP4, a file", writeFile("many.m4a", mp4)},
        {"MP4, streamed", server.url("audio/many.m4a")},
        {"Matroska of tracks hidden in a Void, a file", writeFile("hidden.mkv", hidden)},
        {"Matroska of tracks hidden in a Void, streamed", server.url("audio/hidden.mkv")},
        {"Matroska of tracks past a Void of 4 GiB, a file", writeFile("past4GiB.mkv", past4GiB)},
        {"Matroska of tracks past a Void of 4 GiB, streamed", server.url("audio/past4GiB.mkv")},
    };
    platform::waitForPipelineTeardowns();
    const std::size_t threadsBefore = threadsNow();
    for (const auto& [what, address] : songs) {
        SCOPED_TRACE(what);
        const double cpuBefore = processCpuSeconds();
        std::size_t threadsAfterOne = 0;
        for (int tries = 0; tries < 5; ++tries) {
            auto error = play(address);
            ASSERT_TRUE(error);
            EXPECT_NE(error->localizedDescription.find("streams"), std::string::npos)
                << error->localizedDescription;
            platform::waitForPipelineTeardowns();
            if (tries == 0) threadsAfterOne = threadsNow();
        }
        const double cpu = processCpuSeconds() - cpuBefore;
        std::cout << "[ figures ] " << what << ", " << kTracks << " tracks, 5 tries: " << cpu
                  << " s of CPU, threads after " << threadsNow() << " (before " << threadsBefore << ")\n";
        // A demuxer building the list spent some 35 s of CPU a try.
        EXPECT_LT(cpu, 5.0 * testsupport::kSlowBuildFactor);
        // Nothing is left running by a try: the threads after five are
        // those after one (the stand-in's and GStreamer's pools kept).
        EXPECT_LE(threadsNow(), threadsAfterOne + 1);
        EXPECT_LE(threadsNow(), threadsBefore + 16);
    }
}

// Chapters for a muxer named "mux": three of a tenth of a second, titled.
void addChapters(GstElement* pipeline) {
    GstElement* mux = gst_bin_get_by_name(GST_BIN(pipeline), "mux");
    GstToc* toc = gst_toc_new(GST_TOC_SCOPE_GLOBAL);
    GstTocEntry* edition = gst_toc_entry_new(GST_TOC_ENTRY_TYPE_EDITION, "edition");
    for (int i = 0; i < 3; ++i) {
        GstTocEntry* chapter = gst_toc_entry_new(GST_TOC_ENTRY_TYPE_CHAPTER, ("chapter" + std::to_string(i)).c_str());
        gst_toc_entry_set_start_stop_times(chapter, i * 100 * GST_MSECOND, (i + 1) * 100 * GST_MSECOND);
        gst_toc_entry_set_tags(chapter, gst_tag_list_new(GST_TAG_TITLE, ("Part " + std::to_string(i)).c_str(), nullptr));
        gst_toc_entry_append_sub_entry(edition, chapter);
    }
    gst_toc_append_entry(toc, edition);
    gst_toc_setter_set_toc(GST_TOC_SETTER(mux), toc);
    gst_toc_unref(toc);
    gst_object_unref(mux);
}

// Whether the count takes the song read in sequence in reads of `cut` bytes.
bool countTakes(platform::ContainerTrackCount::Format format, const std::string& song, std::size_t cut) {
    platform::ContainerTrackCount count(format, GstStreamingPlayer::kMaxOggStreams);
    bool within = true;
    for (std::size_t at = 0; at < song.size() && within; at += cut)
        within = count.read(reinterpret_cast<const std::uint8_t*>(song.data()) + at, std::min(cut, song.size() - at), at);
    return within;
}

// The layouts real muxers write, the largest legitimate inputs of the
// count's walk and of the places it follows: Matroska with chapters, tags
// and cues after the clusters, named by a SeekHead before them; Matroska of
// unknown sizes as a live muxer writes it; MP4 with its header first or
// last, and fragmented into some 2 000 fragments. Each is taken read whole,
// in 4 KiB and in 64 KiB reads, and the short ones play to their end from a
// file.
TEST_F(ContainerTrackBoundTest, RealMuxersLayoutsAreTakenAndPlay) {
    using Format = platform::ContainerTrackCount::Format;
    const std::string tone = " audiotestsrc num-buffers=5 samplesperbuffer=4800 ! audio/x-raw,rate=48000,channels=1 ! "
                             "audioconvert ! ";
    struct Case {
        const char* what;
        std::string description;
        Format format;
        bool chapters;
        bool plays;
    };
    const Case cases[] = {
        {"Matroska with chapters, tags and cues, two tracks",
         "matroskamux name=mux ! filesink name=out" + tone + "vorbisenc ! mux." + tone +
             "taginject tags=\"title=Harbour,artist=Wren\" ! vorbisenc ! mux.",
         Format::Matroska, true, true},
        {"Matroska of unknown sizes", "matroskamux name=mux streamable=true ! filesink name=out" + tone + "opusenc ! mux.",
         Format::Matroska, false, true},
        {"MP4, its header first", "mp4mux name=mux faststart=true ! filesink name=out" + tone + "lamemp3enc ! mux.",
         Format::Mp4, false, true},
        {"MP4, its header last", "mp4mux name=mux ! filesink name=out" + tone + "lamemp3enc ! mux.", Format::Mp4,
         false, true},
        {"MP4 of some 2 000 fragments",
         "mp4mux name=mux fragment-duration=1 ! filesink name=out audiotestsrc num-buffers=200 samplesperbuffer=11520 ! "
         "audio/x-raw,rate=48000,channels=1 ! audioconvert ! lamemp3enc ! mux.",
         Format::Mp4, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string song = audiotest::encodedByGst(dataRoot / "made", c.description, 60,
                                                         c.chapters ? addChapters : std::function<void(GstElement*)>{});
        ASSERT_FALSE(song.empty());
        if (c.chapters) {
            EXPECT_NE(song.find(std::string("\x10\x43\xA7\x70", 4)), std::string::npos) << "no chapters";
            EXPECT_NE(song.find(std::string("\x1C\x53\xBB\x6B", 4)), std::string::npos) << "no cues";
        }
        if (!c.plays) {
            std::size_t fragments = 0;
            for (std::size_t at = song.find("moof"); at != std::string::npos; at = song.find("moof", at + 4)) ++fragments;
            EXPECT_GE(fragments, 1900u);
        }
        for (std::size_t cut : {song.size(), std::size_t(4096), std::size_t(65536)})
            EXPECT_TRUE(countTakes(c.format, song, cut)) << "reads of " << cut;
        if (c.plays) EXPECT_FALSE(play(writeFile("song", song)));
    }
    // Attachments (a cover of 1 MiB) and cues before the tracks and the
    // clusters, all named by a SeekHead, as other muxers write them.
    const std::string attached = audiotest::matroskaWithAttachmentsAndCuesFirst(1 << 20);
    for (std::size_t cut : {attached.size(), std::size_t(4096), std::size_t(65536)})
        EXPECT_TRUE(countTakes(Format::Matroska, attached, cut)) << "attachments first, reads of " << cut;
    EXPECT_FALSE(play(writeFile("attached", attached)));
}

// The largest legitimate songs: real encoders' Matroska, WebM and M4A files
// of one track and of as many tracks as a song may have play to their end,
// from a file and streamed; one track more is refused.
TEST_F(ContainerTrackBoundTest, RealEncodersSongsOfUpToTheBoundsTracksPlay) {
    constexpr int kMost = int(GstStreamingPlayer::kMaxOggStreams);
    struct Case {
        const char* what;
        const char* muxer;
        const char* encoder;
        int tracks;
        bool plays;
    };
    const Case cases[] = {
        {"WebM, Opus", "webmmux", "opusenc", 1, true},
        {"WebM, Vorbis", "webmmux", "vorbisenc", 1, true},
        {"Matroska, MP3", "matroskamux", "lamemp3enc", 1, true},
        {"M4A, MP3", "mp4mux", "lamemp3enc", 1, true},
        {"Matroska of the most tracks", "matroskamux", "vorbisenc", kMost, true},
        {"M4A of the most tracks", "mp4mux", "lamemp3enc", kMost, true},
        {"Matroska of one track more", "matroskamux", "vorbisenc", kMost + 1, false},
        {"M4A of one track more", "mp4mux", "lamemp3enc", kMost + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string song = audiotest::encodedSong(dataRoot / "made", c.muxer, c.encoder, 5, c.tracks);
        ASSERT_FALSE(song.empty());
        standin::StandinServer server;
        server.route("GET", "/audio/song",
                     [&](const standin::LoggedRequest&) { return standin::Answer::text(song, "audio/mp4"); });
        for (const std::string& address : {writeFile("song", song), server.url("audio/song")}) {
            auto error = play(address);
            EXPECT_EQ(bool(error), !c.plays) << address << ": " << (error ? error->localizedDescription : "");
        }
    }
}

// A container whose demuxer's work is not bounded (a video container, a
// multipart stream) is refused before its demuxer reads a byte, recognised
// by its bytes whatever its name: an AVI file of one sound track.
TEST_F(ContainerTrackBoundTest, AContainerWhoseWorkIsNotBoundedIsRefusedUnread) {
    const std::string avi = audiotest::encodedSong(dataRoot / "made.avi", "avimux", "lamemp3enc", 5);
    ASSERT_FALSE(avi.empty());
    auto error = play(writeFile("song.mp3", avi));
    ASSERT_TRUE(error);
    EXPECT_NE(error->localizedDescription.find("format"), std::string::npos) << error->localizedDescription;
}

}  // namespace
