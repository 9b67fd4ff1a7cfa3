/*
 * Checks the Speex encoder. PCM bytes are buffered until a full frame is ready, and each frame
 * becomes one length-prefixed record. Pending bytes carry over between calls, and a flush pads the
 * last frame with silence. The buffer-based call never writes past the capacity it is given, and
 * encodeBound, which counts pending bytes as well as new ones, tells a caller how much room to
 * give. The set-up tests cover what works before encodeInit and how the mode sets the frame size.
 */
#include <gtest/gtest.h>

#include <vector>

#include "SharedSdk/SpeexWrapper/SpeexRecordStream.h"
#include "SharedSdk/SpeexWrapper/SpeexTestAudio.h"
#include "SharedSdk/SpeexWrapper/SpeexWrapper.h"
#include "support/SpeexRecords.h"

namespace {

// The record lengths in an encoded stream (each must be a whole record).
std::vector<int32_t> recordLengths(const std::string& records) {
    std::vector<int32_t> lengths;
    SpeexRecordStream stream(records);
    while (auto frame = stream.next()) lengths.push_back(int32_t(frame->size()));
    // Output must end exactly at a record boundary, with no partial header or payload left over.
    EXPECT_EQ(stream.stop(), SpeexDecodeResult::Stop::EndOfData);
    EXPECT_EQ(stream.offset(), records.size());
    return lengths;
}

class SpeexWrapperEncodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every encode test uses an encoder prepared by the shared session helper, which must
        // report 0.
        ASSERT_EQ(testsupport::setUpSessionEncoder(speex), 0);
    }
    SpeexWrapper speex;
    std::string audio = speextest::tone(8000);
};

TEST_F(SpeexWrapperEncodeTest, CutsPcmIntoFramesAcrossCalls) {
    // Narrowband frames are 160 samples, so one record needs 320 bytes of input.
    ASSERT_EQ(speex.frameSize(), 160);
    // bytes in, records out, bytes pending afterwards
    const struct {
        size_t bytes;
        size_t records;
        size_t pending;
    } steps[] = {
        {1000, 3, 40},  // 500 samples: 3 frames, 20 samples kept
        {1000, 3, 80},  // 20 + 500 = 520 samples: 3 frames, 40 kept
        {240, 1, 0},    // 40 + 120 = 160: exactly one frame
        {0, 0, 0},      // nothing pending, nothing new: nothing written
        {318, 0, 318},  // less than a frame
        {2, 1, 0},      // 318 pending + 2 make exactly one record
    };
    size_t offset = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.bytes);
        std::string out;
        // out is fresh at each step, so the count returned must equal its size.
        const size_t written = speex.encode(std::string_view(audio).substr(offset, step.bytes), out, false);
        offset += step.bytes;
        EXPECT_EQ(written, out.size());
        const auto lengths = recordLengths(out);
        EXPECT_EQ(lengths.size(), step.records);
        for (int32_t n : lengths) {
            EXPECT_GT(n, 0);
            EXPECT_LE(n, 320);
        }
        EXPECT_EQ(speex.pendingBytes(), step.pending);
    }
}

TEST_F(SpeexWrapperEncodeTest, QualityTenFramesAreAboutSixtyTwoBytes) {
    std::string out;
    speex.encode(audio, out, false);
    const auto lengths = recordLengths(out);
    ASSERT_EQ(lengths.size(), 50u);
    // One second gives 50 records of exactly 62 bytes each.
    for (int32_t n : lengths) EXPECT_EQ(n, 62);
}

TEST_F(SpeexWrapperEncodeTest, SplittingTheInputNeverChangesTheOutput) {
    std::string whole;
    speex.encode(audio, whole, false);

    SpeexWrapper pieces;
    testsupport::setUpSessionEncoder(pieces);
    std::string joined;
    // Sizes such as 1, 7 and 333 split samples and frames across calls. The pending bytes must
    // carry them over so that the joined records match a single call byte for byte.
    size_t sizes[] = {1, 7, 1000, 333, 320, 2, 4000};
    size_t offset = 0;
    for (size_t i = 0; offset < audio.size(); ++i) {
        const size_t n = std::min(sizes[i % std::size(sizes)], audio.size() - offset);
        pieces.encode(std::string_view(audio).substr(offset, n), joined, false);
        offset += n;
    }
    EXPECT_EQ(joined, whole);
}

TEST_F(SpeexWrapperEncodeTest, FlushPadsTheLastFrameWithSilence) {
    std::string out;
    speex.encode(std::string_view(audio).substr(0, 100), out, false);
    EXPECT_EQ(out.size(), 0u);
    EXPECT_EQ(speex.pendingBytes(), 100u);
    // A flush with no new input still encodes the 100 pending bytes as one record and empties the
    // buffer.
    ASSERT_GT(speex.encode(std::string_view(), out, true), 0u);
    EXPECT_EQ(recordLengths(out).size(), 1u);
    EXPECT_EQ(speex.pendingBytes(), 0u);

    // The same as encoding the 50 samples followed by 110 zero samples.
    SpeexWrapper padded;
    testsupport::setUpSessionEncoder(padded);
    // 100 bytes are 50 samples, and 220 zero bytes add 110 silent samples, making one 320-byte
    // frame.
    std::string frame = audio.substr(0, 100) + std::string(220, '\0');
    std::string expected;
    padded.encode(frame, expected, false);
    EXPECT_EQ(out, expected);
}

TEST_F(SpeexWrapperEncodeTest, NeverWritesPastTheOutput) {
    // Reads of 1024 bytes with up to 318 bytes pending make up to 4 records,
    // more than a 1024-byte buffer can hold: the bound says so and a buffer
    // below it is refused without consuming anything.
    std::string none;
    speex.encode(std::string_view(audio).substr(0, 318), none, false);
    ASSERT_TRUE(none.empty());
    // 318 pending + 1024 new = 1342 bytes, which is four 320-byte frames. Each can take up to 4 +
    // 320 bytes, so the bound is 4 × 324 = 1296.
    const size_t bound = speex.encodeBound(1024, false);
    EXPECT_EQ(bound, 4u * (4 + 320));
    EXPECT_GT(bound, 1024u);

    std::vector<uint8_t> small(1024 + 64, 0xEE);
    // A capacity below the bound returns -1 before any input is consumed. The 318 pending bytes
    // stay, and no byte of the buffer changes, the guard bytes included.
    EXPECT_EQ(speex.encode(audio.data() + 318, 1024, small.data(), 1024, false), -1);
    EXPECT_EQ(speex.pendingBytes(), 318u);
    for (uint8_t b : small) ASSERT_EQ(b, 0xEE);

    // Sized by the bound, with guard bytes after it that must stay untouched.
    std::vector<uint8_t> room(bound + 64, 0xEE);
    const int written = speex.encode(audio.data() + 318, 1024, room.data(), bound, false);
    ASSERT_GT(written, 0);
    EXPECT_LE(size_t(written), bound);
    for (size_t i = bound; i < room.size(); ++i) ASSERT_EQ(room[i], 0xEE);
    EXPECT_EQ(recordLengths(std::string(room.begin(), room.begin() + written)).size(), 4u);
    // 1342 - 4 × 320 = 62 bytes stay pending for the next call.
    EXPECT_EQ(speex.pendingBytes(), (318u + 1024u) % 320u);
}

TEST_F(SpeexWrapperEncodeTest, BoundCountsEveryFrameAndTheFlush) {
    const struct {
        size_t len;
        bool flush;
        size_t records;
    } cases[] = {{0, false, 0}, {0, true, 0}, {319, false, 0}, {319, true, 1},
                 {320, false, 1}, {320, true, 1}, {1000, false, 3}, {1000, true, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(speex.encodeBound(c.len, c.flush), c.records * 324u) << c.len << " " << c.flush;
}

TEST_F(SpeexWrapperEncodeTest, MissingArgumentsWriteNothing) {
    uint8_t out[1024];
    // A null input or output pointer returns 0 and consumes nothing.
    EXPECT_EQ(speex.encode(nullptr, 320, out, sizeof out, false), 0);
    EXPECT_EQ(speex.encode(audio.data(), 320, nullptr, 1024, false), 0);
    EXPECT_EQ(speex.pendingBytes(), 0u);
}

TEST(SpeexWrapperSetupTest, NothingWorksBeforeEncodeInit) {
    SpeexWrapper speex;
    uint8_t out[1024];
    const std::string audio = speextest::tone(320);
    // Before encodeInit, setQuality and the pointer encode return -1 and frameSize is 0. The
    // string encode returns 0 and writes nothing, even when asked to flush.
    EXPECT_EQ(speex.setQuality(10, 10), -1);
    EXPECT_EQ(speex.frameSize(), 0);
    EXPECT_EQ(speex.encode(audio.data(), audio.size(), out, sizeof out, false), -1);
    std::string records;
    EXPECT_EQ(speex.encode(audio, records, true), 0u);
    EXPECT_TRUE(records.empty());
}

TEST(SpeexWrapperSetupTest, ModesAndQualityCaps) {
    SpeexWrapper wide;
    wide.encodeInit(SpeexWrapper::kModeWideband);
    // Wideband frames are 320 samples, which is 640 bytes.
    EXPECT_EQ(wide.frameSize(), 320);
    EXPECT_EQ(wide.setQuality(10, 10), 0);
    EXPECT_EQ(wide.setQuality(25, 99), 0);  // capped at 10
    std::string out;
    // tone(1000) is 2000 bytes. Three 640-byte frames take 1920, leaving 80 pending.
    wide.encode(speextest::tone(1000), out, false);  // 1000 samples: 3 frames of 320
    EXPECT_EQ(wide.pendingBytes(), 80u);

    // Each other mode value tried here, the out-of-range ones included, gives the 160-sample
    // narrowband frame.
    for (int mode : {0, 2, -1, 7}) {
        SpeexWrapper narrow;
        narrow.encodeInit(mode);
        EXPECT_EQ(narrow.frameSize(), 160) << mode;
    }

    // A fresh encodeInit starts over without the pending samples.
    SpeexWrapper again;
    again.encodeInit(0);
    again.encode(std::string(100, '\0'), out, false);
    EXPECT_EQ(again.pendingBytes(), 100u);
    // Calling encodeInit again drops the 100 pending bytes.
    again.encodeInit(0);
    EXPECT_EQ(again.pendingBytes(), 0u);
}

}  // namespace
