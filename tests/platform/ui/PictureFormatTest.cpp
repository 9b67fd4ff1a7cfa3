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
