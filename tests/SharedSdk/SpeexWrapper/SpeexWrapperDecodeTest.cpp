/*
 * Decodes Speex record streams from a file and from memory and checks the PCM they give. Each
 * record yields 320 bytes, and both paths must produce identical results. Decoding stops at the
 * first bad record but keeps the earlier output, and inputs that are refused leave no output
 * behind. Every fixture starts from one second of the synthetic tone, encoded into records by a
 * support helper.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "SharedSdk/SpeexWrapper/SpeexRecordStream.h"
#include "SharedSdk/SpeexWrapper/SpeexTestAudio.h"
#include "SharedSdk/SpeexWrapper/SpeexWrapper.h"
#include "platform/foundation/Files.h"
#include "support/PlatformTest.h"
#include "support/SpeexRecords.h"
#include "support/StoredFileStandIns.h"

namespace {

using Stop = SpeexDecodeResult::Stop;

class SpeexWrapperDecodeTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        original = speextest::tone(8000);  // one second
        records = testsupport::speexRecords(original);
    }
    std::filesystem::path file(const char* name) { return dataRoot / name; }
    // Advances a reader over the first count records and returns the bytes up to its offset. That
    // is exactly those whole records, which the tests use to build damaged streams.
    std::string recordsUpTo(size_t count) {
        SpeexRecordStream stream(records);
        for (size_t i = 0; i < count; ++i) stream.next();
        return records.substr(0, stream.offset());
    }

    std::string original;
    std::string records;  // 50 records
};

TEST_F(SpeexWrapperDecodeTest, EveryRecordDecodesToTwentyMilliseconds) {
    ASSERT_TRUE(platform::writeFileAtomically(file("clip.spx"), records));
    SpeexWrapper speex;
    const auto result = speex.decode(file("clip.spx"), file("clip.pcm"));
    EXPECT_TRUE(result.complete());
    EXPECT_EQ(result.records, 50u);
    // Each record decodes to 160 samples of 16-bit mono, which is 320 bytes or 20 ms at 8000 Hz.
    // So 50 records make the 16000-byte second.
    EXPECT_EQ(result.pcmBytes, 50u * 320u);
    const auto pcm = platform::readFile(file("clip.pcm"));
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->size(), 16000u);  // one second: size / 16000

    // The sound survives the codec: similar loudness once past its delay.
    const double in = speextest::rms(original, 800, 7200);
    // Samples 800 to 7200 leave out 100 ms at each end. The 0.5 to 1.5 band allows for the lossy
    // codec, and only loudness is compared, never the waveform.
    const double out = speextest::rms(*pcm, 800, 7200);
    EXPECT_GT(out, in * 0.5);
    EXPECT_LT(out, in * 1.5);
}

TEST_F(SpeexWrapperDecodeTest, MemoryAndFileDecodingAgree) {
    ASSERT_TRUE(platform::writeFileAtomically(file("clip.spx"), records));
    SpeexWrapper speex;
    speex.decode(file("clip.spx"), file("clip.pcm"));
    // The memory decoder appends to the string it is given. So "kept" must stay in front, and the
    // rest must equal the file's contents.
    std::string pcm = "kept";
    const auto result = SpeexWrapper::decodeRecords(records, pcm);
    EXPECT_TRUE(result.complete());
    EXPECT_EQ(pcm.substr(0, 4), "kept");
    EXPECT_EQ(pcm.substr(4), platform::readFile(file("clip.pcm")));
}

TEST_F(SpeexWrapperDecodeTest, StopsAtTheFirstInvalidRecordKeepingWhatCameBefore) {
    std::string badLength = recordsUpTo(10);
    SpeexRecordStream::appendRecord(badLength, std::string(300, 'x'));  // a length of 300
    badLength += recordsUpTo(5);
    // Four 0xff bytes are a length of -1, which counts as a bad length after the three whole
    // records before it.
    std::string negative = recordsUpTo(3) + std::string("\xff\xff\xff\xff", 4) + recordsUpTo(5);
    std::string empty = recordsUpTo(4);
    SpeexRecordStream::appendRecord(empty, "");

    // "cut inside a record" keeps 7 records plus the 8th's four-byte header and 16 payload bytes.
    // "cut inside a length" keeps only two header bytes; both stop as truncated with 7 decoded. A
    // zero-length record stops as corrupt after the 4 before it.
    const struct {
        const char* name;
        std::string bytes;
        Stop stop;
        size_t decoded;
    } cases[] = {
        {"length 300", badLength, Stop::BadLength, 10},
        {"negative length", negative, Stop::BadLength, 3},
        {"cut inside a record", records.substr(0, recordsUpTo(7).size() + 20), Stop::TruncatedRecord, 7},
        {"cut inside a length", records.substr(0, recordsUpTo(7).size() + 2), Stop::TruncatedRecord, 7},
        {"empty record", empty, Stop::CorruptFrame, 4},
        {"empty file", std::string(), Stop::EndOfData, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(platform::writeFileAtomically(file("in.spx"), c.bytes));
        SpeexWrapper speex;
        const auto result = speex.decode(file("in.spx"), file("out.pcm"));
        EXPECT_EQ(result.stop, c.stop);
        EXPECT_EQ(result.records, c.decoded);
        // Output already produced is kept: the file holds exactly 320 bytes per record decoded
        // before the stop. The memory path must give the same bytes.
        EXPECT_EQ(std::filesystem::file_size(file("out.pcm")), c.decoded * 320);

        std::string pcm;
        const auto memory = SpeexWrapper::decodeRecords(c.bytes, pcm);
        EXPECT_EQ(memory.stop, c.stop);
        EXPECT_EQ(memory.records, c.decoded);
        EXPECT_EQ(pcm, platform::readFile(file("out.pcm")));
    }
}

TEST_F(SpeexWrapperDecodeTest, GarbageNeverCrashes) {
    std::string garbage;
    uint32_t seed = 99;
    // A linear congruential generator fills 20 records of 62 bytes, taking its top byte at each
    // step. The seed is fixed, so any failure repeats.
    for (int i = 0; i < 20; ++i) {
        std::string frame(62, '\0');
        for (auto& ch : frame) {
            seed = seed * 1664525u + 1013904223u;
            ch = char(seed >> 24);
        }
        SpeexRecordStream::appendRecord(garbage, frame);
    }
    std::string pcm;
    const auto result = SpeexWrapper::decodeRecords(garbage, pcm);
    // Whatever the random payloads decode to, the output must still come in whole 320-byte frames.
    // No particular stop reason is required.
    EXPECT_EQ(pcm.size(), result.records * 320);
}

TEST_F(SpeexWrapperDecodeTest, MissingInputCreatesNoOutput) {
    SpeexWrapper speex;
    auto result = speex.decode(file("missing.spx"), file("out.pcm"));
    EXPECT_EQ(result.stop, Stop::CannotOpenInput);
    // An input that cannot be opened leaves no output file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(file("out.pcm")));

    ASSERT_TRUE(platform::writeFileAtomically(file("clip.spx"), records));
    result = speex.decode(file("clip.spx"), file("no-such-dir/out.pcm"));
    // An output path inside a missing directory is reported apart from an input failure.
    EXPECT_EQ(result.stop, Stop::CannotWriteOutput);
}

// A stored clip read back: a FIFO in its place would hold the decoding
// worker for ever, a link may point anywhere. Neither is opened.
TEST_F(SpeexWrapperDecodeTest, AClipThatIsNoRegularFileIsNotOpened) {
    ASSERT_TRUE(testsupport::placeStandIn(file("clip.spx"), testsupport::StoredFileStandIn::Fifo));
    SpeexWrapper speex;
    SpeexDecodeResult result;
    // The helper fails if decode blocks while opening the FIFO. Decode must return at once with
    // CannotOpenInput.
    EXPECT_TRUE(testsupport::returnsWithoutWaitingOn(file("clip.spx"),
                                                      [&] { result = speex.decode(file("clip.spx"), file("out.pcm")); }));
    EXPECT_EQ(result.stop, Stop::CannotOpenInput);
    EXPECT_FALSE(std::filesystem::exists(file("out.pcm")));

    ASSERT_TRUE(platform::writeFileAtomically(file("real.spx"), records));
    std::filesystem::create_symlink(file("real.spx"), file("link.spx"));
    // A symbolic link is refused even when it points to a valid clip.
    EXPECT_EQ(speex.decode(file("link.spx"), file("out.pcm")).stop, Stop::CannotOpenInput);
}

TEST_F(SpeexWrapperDecodeTest, OutputIsReplacedNotAppended) {
    ASSERT_TRUE(platform::writeFileAtomically(file("clip.spx"), recordsUpTo(2)));
    ASSERT_TRUE(platform::writeFileAtomically(file("clip.pcm"), std::string(5000, 'x')));
    SpeexWrapper speex;
    speex.decode(file("clip.spx"), file("clip.pcm"));
    // Two records give 640 bytes, so the old 5000-byte file was truncated rather than appended to
    // or partly overwritten.
    EXPECT_EQ(std::filesystem::file_size(file("clip.pcm")), 640u);
}

}  // namespace
