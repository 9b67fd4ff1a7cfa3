#include "platform/ui/PictureFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// A format is known by its whole magic number: a PNG's eight bytes hold a
// line ending of each kind and an end-of-file byte, so bytes that share
// only its first four (a text file mangled in transfer, another format
// starting alike) are no PNG and never reach its decoder.
TEST(PictureFormatTest, APngIsKnownByAllEightBytesOfItsSignature) {
    const std::string signature("\x89PNG\r\n\x1a\n", 8);
    EXPECT_EQ(pictureFormat(signature + "rest"), PictureFormat::Png);
    for (std::size_t at = 0; at < signature.size(); ++at) {
        SCOPED_TRACE(at);
        std::string changed = signature + "rest";
        changed[at] = char(changed[at] ^ 0x20);
        EXPECT_EQ(pictureFormat(changed), PictureFormat::Other);
        EXPECT_EQ(pictureFormat(signature.substr(0, at)), PictureFormat::Other) << "a signature cut short";
    }
    // A PNG sent through a text transfer: its line ending made a newline alone.
    EXPECT_EQ(pictureFormat(std::string("\x89PNG\n\x1a\nrest", 11)), PictureFormat::Other);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Every start a real encoder writes is known: a JPEG goes straight from
// its start-of-image marker to whatever segment its writer puts first
// (JFIF, Exif, Adobe, SPIFF, ICC, quantisation tables, fill bytes), and a
// GIF is of either version.
TEST(PictureFormatTest, EveryStartRealEncodersWriteIsKnown) {
    const struct {
        const char* name;
        std::string bytes;
        PictureFormat format;
    } cases[] = {
        {"JFIF", std::string("\xff\xd8\xff\xe0\x00\x10JFIF", 10), PictureFormat::Jpeg},
        {"Exif", std::string("\xff\xd8\xff\xe1\x00\x10Exif", 10), PictureFormat::Jpeg},
        {"ICC profile first", std::string("\xff\xd8\xff\xe2\x00\x10ICC_", 10), PictureFormat::Jpeg},
        {"SPIFF", std::string("\xff\xd8\xff\xe8\x00\x10SPIF", 10), PictureFormat::Jpeg},
        {"Adobe", std::string("\xff\xd8\xff\xee\x00\x0e" "Adob", 10), PictureFormat::Jpeg},
        {"tables first", std::string("\xff\xd8\xff\xdb\x00\x43\x00\x01", 8), PictureFormat::Jpeg},
        {"fill bytes", std::string("\xff\xd8\xff\xff\xff\xe0", 6), PictureFormat::Jpeg},
        {"GIF87a", "GIF87a\x01\x00", PictureFormat::Gif},
        {"GIF89a", "GIF89a\x01\x00", PictureFormat::Gif},
        {"PNG", std::string("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16), PictureFormat::Png},
    };
    for (const auto& c : cases) EXPECT_EQ(pictureFormat(c.bytes), c.format) << c.name;
}

}  // namespace
}  // namespace platform
