/*
 * Checks the record format shared by the Speex code. Each record is a four-byte little-endian
 * length followed by that many bytes, and a stream reader hands the payloads out one by one until
 * it stops, then reports why it stopped.
 */
#include <gtest/gtest.h>

#include "SharedSdk/SpeexWrapper/SpeexRecordStream.h"

namespace {

TEST(SpeexRecordStreamTest, LengthIsFourLittleEndianBytes) {
    std::string out;
    SpeexRecordStream::appendRecord(out, std::string(62, 'a'));
    SpeexRecordStream::appendRecord(out, "");
    SpeexRecordStream::appendRecord(out, std::string(0x0102, 'b'));
    ASSERT_EQ(out.size(), 4u + 62 + 4 + 4 + 0x0102);
    // 62 is 0x3e, so the first header reads 3e 00 00 00. The empty record's header starts at 4 +
    // 62 = 66, and the 258-byte (0x0102) record's header starts at 70.
    EXPECT_EQ(out.substr(0, 4), std::string("\x3e\x00\x00\x00", 4));
    EXPECT_EQ(out.substr(66, 4), std::string(4, '\0'));
    EXPECT_EQ(out.substr(70, 4), std::string("\x02\x01\x00\x00", 4));
    const uint8_t negative[4] = {0xff, 0xff, 0xff, 0xff};
    // The length is read as signed, so four 0xff bytes give -1 rather than a large count.
    EXPECT_EQ(SpeexRecordStream::readLength(negative), -1);
}

TEST(SpeexRecordStreamTest, ReaderHandsOutFramesThenSaysWhyItStopped) {
    std::string good;
    SpeexRecordStream::appendRecord(good, "one");
    SpeexRecordStream::appendRecord(good, std::string(200, 'z'));  // the longest accepted
    std::string tooLong = good;
    SpeexRecordStream::appendRecord(tooLong, std::string(201, 'z'));

    // "cut" drops the last payload byte, so only "one" is handed out. "stub" adds two of a
    // header's four bytes, which counts as a truncated record rather than the end of the data.
    const struct {
        const char* name;
        std::string bytes;
        size_t frames;
        SpeexDecodeResult::Stop stop;
    } cases[] = {
        {"whole", good, 2, SpeexDecodeResult::Stop::EndOfData},
        {"too long", tooLong, 2, SpeexDecodeResult::Stop::BadLength},
        {"cut", good.substr(0, good.size() - 1), 1, SpeexDecodeResult::Stop::TruncatedRecord},
        {"stub", good + "\x01\x00", 2, SpeexDecodeResult::Stop::TruncatedRecord},
        {"nothing", "", 0, SpeexDecodeResult::Stop::EndOfData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpeexRecordStream stream(c.bytes);
        size_t frames = 0;
        while (auto frame = stream.next()) {
            if (frames == 0) {
                EXPECT_EQ(*frame, "one");
            }
            ++frames;
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(stream.stop(), c.stop);
        EXPECT_FALSE(stream.next());  // stays stopped
    }
}

}  // namespace
