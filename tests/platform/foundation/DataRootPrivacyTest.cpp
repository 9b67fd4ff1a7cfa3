/*
 * Checks DataRootPrivacy against real files under the fixture's dataRoot. tighten must narrow the
 * program's stored folders to 0700 and its files to 0600, while leaving a user's own file and a
 * link's outside target alone; the root itself changes only when it is the program's own.
 * makeNewFilesPrivate must make whatever the process creates afterwards owner-only, while userMask
 * still reports the mask the process had. modeOf and makeFile are small POSIX helpers, and
 * makeOpenRoot builds the wide-open layout both tighten cases start from.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/DataRootPrivacy.h"
#include "support/PlatformTest.h"

namespace fs = std::filesystem;
using platform::DataRootPrivacy;

namespace {

class DataRootPrivacyTest : public testsupport::PlatformTest {};

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    // lstat describes a link itself, not what it points to; a missing path gives 0, and only the
    // permission bits, setuid, setgid and sticky included, are kept.
    if (::lstat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

void makeFile(const fs::path& path, mode_t mode) {
    fs::create_directories(path.parent_path());
    // chmod after writing sets the exact mode, whatever the umask did when the stream created the
    // file.
    std::ofstream(path) << "stored";
    ::chmod(path.c_str(), mode);
}

// A root as an earlier version left it: every folder 0755, every file 0644,
// with a file of the user's own beside the program's folders and a link the
// user made to a file outside the root.
void makeOpenRoot(const fs::path& root, const fs::path& outside) {
    makeFile(root / "Documents" / "Zorvek.db", 0644);
    makeFile(root / "Documents" / "Zorvek.db-journal", 0644);
    makeFile(root / "Documents" / "u-1" / "social.db", 0644);
    makeFile(root / "Library" / "Preferences" / "com.zorvek.Zorvek.json", 0644);
    makeFile(root / "Library" / "Caches" / "lyrics" / "a.lrc", 0644);
    makeFile(root / "tmp" / "streams" / "s.buf", 0644);
    makeFile(root / "notes.txt", 0644);
    makeFile(outside, 0644);
    // The link sits among the program's files, so tighten meets it while walking Documents, and
    // its target must still keep 0644.
    fs::create_symlink(outside, root / "Documents" / "linked.db");
    // Folders are set last, since creating the files beneath them may have left them with
    // umask-derived modes.
    for (const auto& folder : {root, root / "Documents", root / "Documents" / "u-1", root / "Library",
                               root / "Library" / "Preferences", root / "Library" / "Caches",
                               root / "Library" / "Caches" / "lyrics", root / "tmp", root / "tmp" / "streams"})
        ::chmod(folder.c_str(), 0755);
}

}  // namespace

TEST_F(DataRootPrivacyTest, StoredFilesAreTightenedAndAChosenRootKeepsItsOwnMode) {
    struct Case {
        const char* name;
        bool chosenByUser;
        mode_t rootAfter;
    };
    // The program's own root ends at 0700; a root the user chose keeps its 0755, though the
    // folders and files inside are tightened either way.
    for (const Case& c : {Case{"the program's own root", false, 0700}, Case{"a root the user chose", true, 0755}}) {
        SCOPED_TRACE(c.name);
        // Each case gets its own root and outside paths, so the second case does not start on
        // files the first already tightened.
        const fs::path root = dataRoot / (std::string("root-") + (c.chosenByUser ? "chosen" : "own"));
        const fs::path outside = dataRoot / (std::string("outside-") + (c.chosenByUser ? "chosen" : "own"));
        makeOpenRoot(root, outside);
        DataRootPrivacy::tighten(root, c.chosenByUser);

        EXPECT_EQ(modeOf(root), c.rootAfter);
        for (const auto& folder : {root / "Documents", root / "Documents" / "u-1", root / "Library" / "Preferences",
                                   root / "Library" / "Caches" / "lyrics", root / "tmp" / "streams"})
            EXPECT_EQ(modeOf(folder), 0700u) << folder;
        for (const auto& file : {root / "Documents" / "Zorvek.db", root / "Documents" / "Zorvek.db-journal",
                                 root / "Documents" / "u-1" / "social.db",
                                 root / "Library" / "Preferences" / "com.zorvek.Zorvek.json",
                                 root / "Library" / "Caches" / "lyrics" / "a.lrc", root / "tmp" / "streams" / "s.buf"})
            EXPECT_EQ(modeOf(file), 0600u) << file;
        // Not the program's: the user's own file beside its folders, and
        // what a link leads to outside the root.
        EXPECT_EQ(modeOf(root / "notes.txt"), 0644u);
        EXPECT_EQ(modeOf(outside), 0644u);
    }
}

TEST_F(DataRootPrivacyTest, WhatTheProcessMakesIsItsUsersAloneAndItsChildrenKeepTheUsersMask) {
    // umask returns the previous mask so it can be restored at the end; setting 022 first makes
    // the expected userMask known.
    const mode_t usual = ::umask(022);
    DataRootPrivacy::makeNewFilesPrivate();
    const fs::path root = dataRoot / "fresh" / "root";
    fs::create_directories(root / "Documents");
    std::ofstream(root / "Documents" / "made") << "x";
    // Even the intermediate fresh folder, made by create_directories after the call, is 0700, so
    // group and other bits are removed from every folder and file the process makes.
    EXPECT_EQ(modeOf(dataRoot / "fresh"), 0700u);
    EXPECT_EQ(modeOf(root), 0700u);
    EXPECT_EQ(modeOf(root / "Documents"), 0700u);
    EXPECT_EQ(modeOf(root / "Documents" / "made"), 0600u);
    // userMask still reports the 022 set before the call: the mask the test name says child
    // processes keep.
    EXPECT_EQ(DataRootPrivacy::userMask(), 022u);
    ::umask(usual);
}
