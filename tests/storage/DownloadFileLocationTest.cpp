#include "storage/DownloadFileLocation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A name the file systems take is kept as it is, up to the last byte they
// take; only a longer one is cut and told apart by its digest.
TEST(DownloadFileLocationTest, ANameIsCutOnlyPastTheLongestTheFileSystemsTake) {
    struct Case {
        const char* what;
        std::size_t nameBytes;  // of "A - <title>.mp3"
        bool whole;
    };
    const std::vector<Case> cases{
        {"one byte short of the longest", DownloadFileLocation::kMaxFileNameBytes - 1, true},
        {"just the longest", DownloadFileLocation::kMaxFileNameBytes, true},
        {"one byte past it", DownloadFileLocation::kMaxFileNameBytes + 1, false},
    };
    for (const auto& c : cases) {
        const std::string title(c.nameBytes - std::string("A - .mp3").size(), 't');
        const std::string whole = "A - " + title + ".mp3";
        ASSERT_EQ(whole.size(), c.nameBytes) << c.what;
        const std::string name = DownloadFileLocation::fileNameWithTitle(title, "A");
        EXPECT_LE(name.size(), DownloadFileLocation::kMaxFileNameBytes) << c.what;
        EXPECT_EQ(name == whole, c.whole) << c.what << ": " << name;
        if (!c.whole) EXPECT_NE(name.find('~'), std::string::npos) << c.what << ": " << name;
    }
}

}  // namespace
