/*
 * Checks the device media library against a folder named in the shared settings. Each test points
 * the folder setting at a path under dataRoot, writes files there, and reads what songsQuery
 * returns: tags taken from file and folder names, a file URL, stable ids, the query counter, and
 * an absent folder.
 */
#include "library/LibraryTest.h"

#include "platform/foundation/Settings.h"
#include "platform/services/DeviceMediaLibrary.h"

namespace {

using librarytest::LibraryTest;
using platform::DeviceMediaLibrary;

class DeviceMediaLibraryTest : public LibraryTest {};

TEST_F(DeviceMediaLibraryTest, TheSongsAreTheAudioFilesOfTheConfiguredFolder) {
    auto folder = dataRoot / "Songs";
    platform::Settings::shared().set(DeviceMediaLibrary::kFolderSetting, folder.string());
    writeFile(folder / "Abba - Waterloo.MP3", "x");
    writeFile(folder / "Live Set" / "Intro & Outro.flac", "x");
    writeFile(folder / "cover.jpg", "x");
    auto& library = DeviceMediaLibrary::shared();
    // The count is read first, so the test shows that one songsQuery call adds exactly one,
    // whatever earlier tests did to the shared library.
    int before = library.queryCount();
    auto songs = library.songsQuery();
    EXPECT_EQ(library.queryCount(), before + 1);
    ASSERT_EQ(songs.size(), 2u);
    const auto& abba = songs[0].at(0);
    EXPECT_EQ(abba.artist, "Abba");
    EXPECT_EQ(abba.title, "Waterloo");
    EXPECT_FALSE(abba.albumTitle.has_value());
    const auto& intro = songs[1].at(0);
    EXPECT_EQ(intro.title, "Intro & Outro");
    EXPECT_FALSE(intro.artist.has_value());
    EXPECT_EQ(intro.albumTitle, "Live Set");
    // rfind from position 0 matches only at the start, so this checks the file URL prefix.
    EXPECT_EQ(intro.assetURL->rfind("file://", 0), 0u);
    EXPECT_NE(intro.assetURL->find("Intro%20%26%20Outro.flac"), std::string::npos);
    // The same file keeps its id.
    EXPECT_EQ(library.songsQuery()[0].at(0).persistentID, abba.persistentID);
    EXPECT_NE(abba.persistentID, intro.persistentID);
}

TEST_F(DeviceMediaLibraryTest, AMissingFolderHasNoSongs) {
    platform::Settings::shared().set(DeviceMediaLibrary::kFolderSetting, (dataRoot / "nothing").string());
    EXPECT_TRUE(DeviceMediaLibrary::shared().songsQuery().empty());
}

}  // namespace
