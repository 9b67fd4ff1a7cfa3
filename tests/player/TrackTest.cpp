/*
 * Checks the Track value type, AudioAddress classification and the player's use of a downloaded
 * copy, each against the observable result. Tracks are built through the local track helper, which
 * fixes title and artist so the downloaded-file name is known in advance and varies only md5,
 * source, fid and address. The equality test walks a case table in both directions. The download
 * tests create and delete real files at the path DownloadFileLocation gives, so file presence is
 * what switches a track from stream to local copy.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "player/AudioAddress.h"
#include "player/PlayerTestSupport.h"
#include "player/Track.h"
#include "storage/DownloadFileLocation.h"
#include "support/PlatformTest.h"

namespace {

using Text = Track::Text;

class TrackTest : public testsupport::PlatformTest {};

// Title "Waterloo" and artist "Abba" are fixed, so the downloaded copy of every track built here
// is "Abba - Waterloo.mp3"; artwork is absent, offset 0 and enableCollect true.
std::shared_ptr<Track> track(Text md5, Text source, Text fid, Text url = std::nullopt) {
    return Track::create("Waterloo", "Abba", std::move(md5), std::move(url), std::nullopt, 0, std::move(source),
                         std::move(fid), true);
}

// The rule is that md5, source and fid must all be present and equal; an empty fid counts as
// present, while an absent fid (nullopt) never matches, not even another absent one.
TEST_F(TrackTest, EqualOnlyWhenMd5SourceAndFidArePresentAndEqual) {
    struct Case {
        const char* what;
        std::shared_ptr<Track> a, b;
        bool equal;
    };
    const Case cases[] = {
        {"same song, list and feed", track("m", "src_hall_1", "7"), track("m", "src_hall_1", "7"), true},
        {"empty fids", track("m", "src_history", ""), track("m", "src_history", ""), true},
        {"other list", track("m", "src_history", ""), track("m", "src_fuzzy", ""), false},
        {"other feed", track("m", "src_hall_1", "7"), track("m", "src_hall_1", "8"), false},
        {"other song", track("m", "src_history", ""), track("n", "src_history", ""), false},
        {"fid empty vs absent", track("m", "src_history", ""), track("m", "src_history", std::nullopt), false},
        {"fid absent vs empty", track("m", "src_history", std::nullopt), track("m", "src_history", ""), false},
        {"both fids absent", track("m", "src_auto_history", std::nullopt), track("m", "src_auto_history", std::nullopt), false},
        {"md5 absent", track(std::nullopt, "src_history", ""), track(std::nullopt, "src_history", ""), false},
        {"source absent", track("m", std::nullopt, ""), track("m", std::nullopt, ""), false},
    };
    // Each pair is compared both ways to show the comparison is symmetric.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a->isEqual(*c.b), c.equal);
        EXPECT_EQ(c.b->isEqual(*c.a), c.equal);
    }
    // A track compares equal to itself only when the rule holds, so the fid-less banner below is
    // unequal even to itself.
    auto withFid = track("m", "src_history", "");
    EXPECT_TRUE(withFid->isEqual(*withFid));
    auto banner = track("m", "src_auto_history", std::nullopt);
    EXPECT_FALSE(banner->isEqual(*banner));
    // A null side makes Track::equal false rather than dereferencing it.
    EXPECT_FALSE(Track::equal(nullptr, withFid));
}

TEST_F(TrackTest, ADownloadedCopyIsPlayedInPlaceOfTheStream) {
    // With no address given and no file on disk, the track has no address at all.
    EXPECT_FALSE(track("m", "src_history", "")->audioFileURL().has_value());

    auto path = DownloadFileLocation::pathForDownloadedFileWithTitle("Waterloo", "Abba");
    EXPECT_EQ(path.filename(), "Abba - Waterloo.mp3");
    // Creating a file at that path is enough for a track built afterwards to report a file URL
    // pointing at it.
    std::ofstream(path) << "mp3";
    auto downloaded = track("m", "src_history", "");
    ASSERT_TRUE(downloaded->audioFileURL().has_value());
    EXPECT_EQ(AudioAddress::pathOfFileURL(*downloaded->audioFileURL()), path);

    // A given address wins over the copy; a deleted copy keeps the address.
    EXPECT_EQ(track("m", "src_history", "", "http://127.0.0.1/x.mp3")->audioFileURL(), "http://127.0.0.1/x.mp3");
    // The track built before removal still reports an address after the file is gone.
    std::filesystem::remove(path);
    EXPECT_TRUE(downloaded->audioFileURL().has_value());
}

TEST_F(TrackTest, ArchiveKeepsEveryFieldAsStored) {
    // The address names a file that does not exist, and the offset and enableCollect differ from
    // the helper's defaults, so each field's round trip is visible.
    auto original = Track::create("T", "A", "m", "file:///gone/a.mp3", "http://127.0.0.1/art.png", 1234.5f,
                                  "src_hall_3", "42", false);
    auto restored = Track::unarchive(original->archive());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->title(), "T");
    EXPECT_EQ(restored->artist(), "A");
    EXPECT_EQ(restored->md5sum(), "m");
    EXPECT_EQ(restored->audioFileURL(), "file:///gone/a.mp3");  // even with no file there
    EXPECT_EQ(restored->artworkUrl(), "http://127.0.0.1/art.png");
    EXPECT_FLOAT_EQ(restored->offset(), 1234.5f);
    EXPECT_EQ(restored->source(), "src_hall_3");
    EXPECT_EQ(restored->fid(), "42");
    EXPECT_FALSE(restored->enableCollect());
    // type and path are not arguments of create, so they come back as their defaults: 0 and
    // absent.
    EXPECT_EQ(restored->type(), 0);
    EXPECT_FALSE(restored->path().has_value());
    // A JSON array is not an archive and yields null, while an empty object yields a track whose
    // missing fields are simply absent.
    EXPECT_EQ(Track::unarchive(nlohmann::json::array()), nullptr);
    EXPECT_FALSE(Track::unarchive(nlohmann::json::object())->fid().has_value());
}

TEST(AudioAddressTest, TellsWhatMayBePlayed) {
    struct Case {
        const char* address;
        bool web, file;
    };
    const Case cases[] = {
        {"http://127.0.0.1/a.mp3", true, false}, {"HTTPS://example.org/a.mp3", true, false},
        {"http://", false, false},               {"file:///tmp/a%20b.mp3", false, true},
        {"/tmp/a.mp3", false, true},             {"ftp://127.0.0.1/a.mp3", false, false},
        {"ipod-library://item/1", false, false}, {"file://host/a.mp3", false, false},
        {"javascript:alert(1)", false, false},   {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(platform::webaddress::isWeb(c.address), c.web);
        EXPECT_EQ(AudioAddress::isFileURL(c.address), c.file);
        EXPECT_EQ(AudioAddress::isPlayable(c.address), c.web || c.file);
    }
    // Percent escapes are decoded, so %20 becomes a space in the path.
    EXPECT_EQ(AudioAddress::pathOfFileURL("file:///tmp/a%20b.mp3"), std::filesystem::path("/tmp/a b.mp3"));
    // fileURLWithPath escapes characters such as %, ? and space so that converting back yields the
    // same path.
    EXPECT_EQ(AudioAddress::pathOfFileURL(AudioAddress::fileURLWithPath("/c/Abba - W%a?.mp3")),
              std::filesystem::path("/c/Abba - W%a?.mp3"));
    // An escape that decodes to a NUL byte yields no path at all.
    EXPECT_FALSE(AudioAddress::pathOfFileURL("file:///a%00b").has_value());
}

using PlayerDownloadTest = playertest::PlayerTest;

TEST_F(PlayerDownloadTest, ADownloadedCopyPlaysWithoutAskingForTheAddress) {
    // The title and artist match the first track of songs(1), so this file is its downloaded copy.
    auto path = DownloadFileLocation::pathForDownloadedFileWithTitle("Title md50", "Artist md50");
    std::ofstream(path) << "mp3";
    auto list = songs(1);
    player->setPlaylist(list, 0);
    player->play();
    ASSERT_EQ(streams->streams().size(), 1u);
    // The stream plays the local file and the address service is never asked.
    EXPECT_EQ(AudioAddress::pathOfFileURL(streams->last()->url()), path);
    EXPECT_EQ(server->requestCount("/zorvekData/getmp3Link.php"), 0u);

    // Deleted since: the player asks for the stream address instead.
    player->stop();
    std::filesystem::remove(path);
    // With the file gone, play goes back to the service and streams the address it returns.
    player->play();
    auto stream = waitForStream(2);
    EXPECT_EQ(stream->url(), server->url("audio/md50.mp3"));
    EXPECT_EQ(server->requestCount("/zorvekData/getmp3Link.php"), 1u);
}

}  // namespace
