/*
 * Tests of the device media library and the tag reader behind it: each test points the shared
 * folder setting at a Songs folder under the test's data root, places audio files there and checks
 * what a scan or a single examination gives back. Tags supply title, artist, album and length
 * where they can be read; otherwise the "Artist - Title" file name and the enclosing folder fill
 * in. The tag reader also judges a file by its bytes against a song's bounds and honours a stop
 * token, and the folder falls back to the desktop's XDG music directory when the setting is empty.
 */
#include <filesystem>
#include <stop_token>
#include <string>

#include "platform/audio/ChainedOgg.h"
#include "platform/audio/EncodedSong.h"
#include "platform/audio/MatroskaTracks.h"
#include "platform/audio/Mp4Boxes.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/Settings.h"
#include "platform/services/AudioTagReader.h"
#include "platform/services/DeviceMediaLibrary.h"
#include "support/ScopedEnv.h"
#include "platform/services/TaggedAudio.h"
#include "platform/services/XdgUserDirectory.h"
#include "support/PlatformTest.h"

using platform::DeviceMediaLibrary;
using testsupport::ScopedEnv;

namespace {

class DeviceMediaLibraryTagsTest : public testsupport::PlatformTest {
protected:
    // Disc is created empty so tests can place files one level down, where the folder name becomes
    // the album when tags give none.
    void SetUp() override {
        PlatformTest::SetUp();
        folder = dataRoot / "Songs";
        std::filesystem::create_directories(folder / "Disc");
        platform::Settings::shared().set(DeviceMediaLibrary::kFolderSetting, folder.string());
    }
    std::filesystem::path folder;
};

}  // namespace

// Sorted by path, the four files come as "Abba - Waterloo.ogg", "Corrupt - Song.mp3",
// "Disc/cut.flac", "Disc/track01.ogg", which fixes the indexes used below.
TEST_F(DeviceMediaLibraryTagsTest, TagsGiveTheNamesAndLengthAndFilesWithoutThemFallBackToTheirNames) {
    ASSERT_TRUE(servicestest::writeOggVorbis(folder / "Disc" / "track01.ogg",
                                             {"Lantern Harbour", "The Paper Kites", "Night Ferries"}));
    ASSERT_TRUE(servicestest::writeOggVorbis(folder / "Abba - Waterloo.ogg", {"", "", ""}));
    // The bytes open with the ID3 marker but hold no audio, so names must come from the file name
    // and no length may be reported.
    ASSERT_TRUE(platform::writeFileAtomically(folder / "Corrupt - Song.mp3", "ID3 this is not audio"));
    std::string half;
    ASSERT_TRUE(platform::readFile(folder / "Disc" / "track01.ogg").has_value());
    // The first 60 bytes of a tagged Ogg file, kept under a .flac name: the expectations below
    // take its names from the path, not from any tag in those bytes.
    half = platform::readFile(folder / "Disc" / "track01.ogg")->substr(0, 60);
    ASSERT_TRUE(platform::writeFileAtomically(folder / "Disc" / "cut.flac", half));

    auto songs = DeviceMediaLibrary::shared().songsQuery();
    ASSERT_EQ(songs.size(), 4u);
    const auto& untagged = songs[0].at(0);  // sorted by path
    // "Abba - Waterloo" is split at " - " into artist "Abba" and title "Waterloo".
    EXPECT_EQ(untagged.title, "Waterloo");
    EXPECT_EQ(untagged.artist, "Abba");
    EXPECT_FALSE(untagged.albumTitle.has_value());
    ASSERT_TRUE(untagged.playbackDuration.has_value()) << "a readable file still gives its length";
    EXPECT_NEAR(*untagged.playbackDuration, 1.0, 0.1);

    const auto& corrupt = songs[1].at(0);
    EXPECT_EQ(corrupt.title, "Song");
    EXPECT_EQ(corrupt.artist, "Corrupt");
    EXPECT_FALSE(corrupt.playbackDuration.has_value());

    const auto& cut = songs[2].at(0);
    EXPECT_EQ(cut.title, "cut");
    EXPECT_EQ(cut.albumTitle, "Disc");

    const auto& tagged = songs[3].at(0);
    EXPECT_EQ(tagged.title, "Lantern Harbour");
    EXPECT_EQ(tagged.artist, "The Paper Kites");
    EXPECT_EQ(tagged.albumTitle, "Night Ferries");
    ASSERT_TRUE(tagged.playbackDuration.has_value());
    EXPECT_NEAR(*tagged.playbackDuration, 1.0, 0.1);
}

TEST_F(DeviceMediaLibraryTagsTest, AFileThatIsMissingOrNoMediaReadsAsNothing) {
    platform::AudioTagReader reader;
    // A path that does not exist and a zero-byte file both give no reading rather than an empty
    // one.
    EXPECT_FALSE(reader.read(folder / "absent.ogg").has_value());
    ASSERT_TRUE(platform::writeFileAtomically(folder / "empty.ogg", ""));
    EXPECT_FALSE(reader.read(folder / "empty.ogg").has_value());
}

TEST_F(DeviceMediaLibraryTagsTest, WithoutASettingTheLibraryIsTheDesktopsMusicFolder) {
    auto config = dataRoot / "config";
    // HOME and XDG_CONFIG_HOME are redirected under the data root for this test only, so the real
    // user's user-dirs.dirs is never read.
    ScopedEnv home("HOME", (dataRoot / "home").c_str());
    ScopedEnv configHome("XDG_CONFIG_HOME", config.c_str());
    platform::Settings::shared().set(DeviceMediaLibrary::kFolderSetting, "");
    // With the setting empty and no user-dirs.dirs under the config folder, the folder is Music
    // under the data root.
    EXPECT_EQ(DeviceMediaLibrary::shared().folder(), dataRoot / "Music") << "no user dirs: the data root's folder";
    ASSERT_TRUE(platform::writeFileAtomically(config / "user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n"));
    // "$HOME/Tunes" expands against the HOME set above, giving home/Tunes under the data root.
    EXPECT_EQ(DeviceMediaLibrary::shared().folder(), dataRoot / "home" / "Tunes");
    platform::Settings::shared().set(DeviceMediaLibrary::kFolderSetting, folder.string());
    EXPECT_EQ(DeviceMediaLibrary::shared().folder(), folder) << "the setting wins";
}

TEST(XdgUserDirectoryTest, ReadsTheNamedFolderAsTheDesktopWritesIt) {
    const std::filesystem::path home = "/home/ann";
    struct Case {
        const char* text;
        std::optional<std::filesystem::path> music;
    };
    // A path counts only if it is absolute or starts with "$HOME/" followed by a name; "$HOME",
    // "$HOME/" and "$HOMEWORK/x" all give nothing, as do a missing closing quote and a file
    // without the key.
    const Case cases[] = {
        {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", home / "Music"},
        {"# written by the desktop\nXDG_PICTURES_DIR=\"$HOME/Pics\"\nXDG_MUSIC_DIR=\"$HOME/Mu sic\"\n",
         home / "Mu sic"},
        {"XDG_MUSIC_DIR=\"/srv/music\"\n", std::filesystem::path("/srv/music")},
        {"XDG_MUSIC_DIR=\"$HOME/Qu\\\"ote\"\n", home / "Qu\"ote"},
        {"XDG_MUSIC_DIR=\"$HOME/\"\n", std::nullopt},  // switched off
        {"XDG_MUSIC_DIR=\"$HOME\"\n", std::nullopt},
        {"XDG_MUSIC_DIR=\"relative/path\"\n", std::nullopt},
        {"XDG_MUSIC_DIR=\"$HOMEWORK/x\"\n", std::nullopt},
        {"XDG_MUSIC_DIR=\"$HOME/Music\n", std::nullopt},  // unterminated
        {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", std::nullopt},
        {"", std::nullopt},
    };
    // The second argument names the key by its middle part, so "MUSIC" matches only the
    // XDG_MUSIC_DIR line.
    for (const auto& c : cases) EXPECT_EQ(platform::parseXdgUserDirectory(c.text, "MUSIC", home), c.music) << c.text;
}

namespace {

// The tag reader has the player's bounds at the same stage: real songs of
// every format the player plays are read with their length, the largest a
// song may be (16 tracks) included; a container of more tracks, or one
// whose demuxing is not bounded, is refused from its bytes before its
// demuxer builds anything. Before, the discoverer had none of these bounds:
// a Matroska file of 100 000 tracks gave a pad and a queue thread a track.
TEST_F(DeviceMediaLibraryTagsTest, TheTagReaderTakesRealSongsAndRefusesWhatIsPastASongsBounds) {
    using Outcome = platform::AudioTagReading::Outcome;
    // Each call encodes a song with the given muxer, encoder and track count under dataRoot/made
    // and returns its bytes.
    const auto made = [&](const char* muxer, const char* encoder, int tracks = 1) {
        return audiotest::encodedSong(dataRoot / "made", muxer, encoder, 10, tracks);
    };
    // One Opus Ogg stream whose bytes are repeated 20 times below to make a chained Ogg file.
    const std::string opus = audiotest::encodedOggSong(dataRoot / "link.ogg", "opusenc", 5);
    struct Case {
        // Names and contents are mixed on purpose (WebM and Matroska under .ogg, AVI under .mp3),
        // so the outcome has to follow the bytes rather than the extension.
        const char* name;  // under a name the scan lists
        std::string bytes;
        Outcome outcome;
    };
    const Case cases[] = {
        {"song.mp3", made("identity", "lamemp3enc"), Outcome::Read},
        {"vorbis.ogg", made("oggmux", "vorbisenc"), Outcome::Read},
        {"chain.ogg", audiotest::chainOf(opus, 20), Outcome::Read},
        {"song.flac", made("identity", "flacenc"), Outcome::Read},
        {"song.wav", made("identity", "wavenc"), Outcome::Read},
        {"song.m4a", made("mp4mux", "lamemp3enc"), Outcome::Read},
        {"webm.ogg", made("webmmux", "opusenc"), Outcome::Read},
        {"most.m4a", made("mp4mux", "lamemp3enc", 16), Outcome::Read},
        {"most.ogg", made("matroskamux", "vorbisenc", 16), Outcome::Read},
        {"more.m4a", made("mp4mux", "lamemp3enc", 17), Outcome::Refused},
        {"more.ogg", made("matroskamux", "vorbisenc", 17), Outcome::Refused},
        {"many.ogg", audiotest::matroskaWithTracks(100000), Outcome::Refused},
        {"many.m4a", audiotest::mp4WithTracks(100000), Outcome::Refused},
        {"video.mp3", made("avimux", "lamemp3enc"), Outcome::Refused},
    };
    platform::AudioTagReader reader;
    for (const auto& c : cases) {
        // An empty string here would mean the song was never made, and the case would test an
        // empty file instead.
        ASSERT_FALSE(c.bytes.empty()) << c.name;
        ASSERT_TRUE(platform::writeFileAtomically(folder / c.name, c.bytes));
        const auto reading = reader.examine(folder / c.name);
        // Both sides are cast to int so a mismatch prints as a number instead of raw bytes.
        EXPECT_EQ(int(reading.outcome), int(c.outcome)) << c.name;
        if (c.outcome == Outcome::Read) {
            // A bare MP3's parser may not know its length by the first frame.
            EXPECT_TRUE(reading.tags.duration || std::string(c.name) == "song.mp3") << c.name;
            // Only a lower bound is checked, because containers report slightly different lengths
            // for the same encoded audio.
            if (reading.tags.duration) EXPECT_GT(*reading.tags.duration, 0.4) << c.name;
        }
    }
}

// A stop asked while a file is examined ends it at once.
TEST_F(DeviceMediaLibraryTagsTest, AStopEndsTheExaminationAtOnce) {
    ASSERT_TRUE(servicestest::writeOggVorbis(folder / "song.ogg", {"A", "B", "C"}));
    std::stop_source stop;
    // The stop is requested before examination starts, so the reader must return Stopped without
    // finishing its work on the file.
    stop.request_stop();
    platform::AudioTagReader reader;
    EXPECT_EQ(int(reader.examine(folder / "song.ogg", stop.get_token()).outcome),
              int(platform::AudioTagReading::Outcome::Stopped));
    // The scan given the same stopped token lists nothing, even though song.ogg is in the folder.
    EXPECT_TRUE(DeviceMediaLibrary::shared().songsQuery(stop.get_token()).empty());
}

}  // namespace
